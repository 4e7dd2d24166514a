#pragma once

namespace app {

/// Lets the workbook writer's large blocks (a save's stream, cell records and string table)
/// be backed by transparent huge pages where the kernel offers them only on request: a first
/// save then faults its fresh memory in 2 MiB at a time instead of 4 KiB. Call once at start-up.
void adviseHugePagesForWorkbooks();

}  // namespace app
