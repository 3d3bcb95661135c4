/*
 * Gives the text of the exception being handled by rethrowing it into this function's own
 * handlers.
 */
#include "ui/command_host.h"

#include <exception>

namespace kwerda {

QString CommandHost::CurrentErrorText() {
    try {
        // Outside any catch block this rethrow calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Nieznany błąd");
    }
}

} // namespace kwerda
