#include "ui/single_file_commands.h"

#include "app/main_window.h"

namespace kwerda {

SingleFileCommands::SingleFileCommands(TGlowna& window) : QObject(&window) {}

SingleFileCommands::~SingleFileCommands() = default;

bool SingleFileCommands::showResult(const std::string&, bool, int32_t, int32_t) {
    return false;
}

bool SingleFileCommands::confirmDiscard() {
    return true;
}

} // namespace kwerda
