#pragma once
// Process-level services for the real Platform implementations (never called by tests, which
// must not change the test process).

namespace kopirel {

// Returns freed heap memory to the system (the working-set trim of the timer).
void trimWorkingSet();
// Restricts the calling process to the first processor; false when the system refused.
bool restrictProcessToFirstProcessor();

}  // namespace kopirel
