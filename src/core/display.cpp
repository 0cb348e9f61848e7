#include "core/display.h"

namespace kopirel {

bool CommandState::enabled(Command command) const {
    switch (command) {
        case Command::Pause:
        case Command::Stop:
            return runActive || uploading;
        case Command::Upload:
            return !runActive && !uploading && !authorizing;
        case Command::Authorize:
            return !uploading && !authorizing;
        case Command::ChoosePath:
        case Command::ItemList:
            return !runActive;
        case Command::Add:
        case Command::Import:
        case Command::Delete:
        case Command::Clear:
        case Command::ListMenu:
            return !runActive && !collecting;
        case Command::Generate:
            return !runActive && !collecting && !uploading;
    }
    return false;
}

}  // namespace kopirel
