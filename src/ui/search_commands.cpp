#include "ui/search_commands.h"

#include "app/main_window.h"

namespace kwerda {

SearchCommands::SearchCommands(TGlowna& window) : QObject(&window) {}

SearchCommands::~SearchCommands() = default;

bool SearchCommands::running() const {
    return false;
}

void SearchCommands::stopAndWait() {}

} // namespace kwerda
