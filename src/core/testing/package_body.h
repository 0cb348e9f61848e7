#pragma once
// The run's package body as one text, for tests that look at it whole.

#include <string>

#include "core/run_state.h"

namespace kopirel {

inline std::string packageBodyText(const RunState& run) {
    std::string text;
    run.readPackageBody([&](std::string_view row) {
        text += row;
        return true;
    });
    return text;
}

}  // namespace kopirel
