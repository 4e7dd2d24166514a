#pragma once

#include <cstddef>
#include <string>

namespace test_support {

/// Moves this process into a mount namespace of its own, inside a user namespace of its own
/// when it is not root (keeping its user and group there), so it may mount file systems that
/// no one else sees. Only for a single-threaded process: a forked child. False where the
/// system does not allow it (the test then skips).
bool enterPrivateMountNamespace();

/// Mounts a tmpfs of `sizeBytes` over `folder`, seen only inside the private namespace.
bool mountTmpfs(const std::string& folder, std::size_t sizeBytes);

/// Makes the tmpfs over `folder` read-only: writes fail even for root.
bool remountReadOnly(const std::string& folder);

/// Writes `path` until its file system has no block left; false when the file cannot be made.
bool fillFileSystem(const std::string& path);

}  // namespace test_support
