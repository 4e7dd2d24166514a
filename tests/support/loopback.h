#pragma once

namespace test_support {

/// A TCP port on 127.0.0.1 that was free a moment ago (bound, then closed): nothing listens
/// there until someone takes it.
int freePort();

/// True when something on 127.0.0.1 takes connections at `port`.
bool accepting(int port);

}  // namespace test_support
