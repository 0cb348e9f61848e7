#include "core/display.h"

namespace kopirel {

bool CommandState::enabled(Command command) const {
    switch (command) {
        case Command::Pause:
        case Command::Stop:
            return runActive;
        case Command::ChoosePath:
        case Command::ItemList:
            return !runActive;
        case Command::Add:
        case Command::Import:
        case Command::Delete:
        case Command::Clear:
        case Command::Generate:
        case Command::ListMenu:
            return !runActive && !collecting;
    }
    return false;
}

}  // namespace kopirel
