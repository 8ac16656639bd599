/*
 * Turns a captured exception into the text shown to the user, rethrowing it to recover its type.
 */
#include "cli/trouble.hpp"

#include "images/error.hpp"

namespace duoglance {

std::string describeFailure(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const WriteError& e) {
        // With an empty reason, control leaves the handler and falls through to describeError
        // below.
        if (!e.reason().empty()) {
            return std::string(e.what()) + ": " + e.reason() + " [" +
                   std::string(kindName(e.kind())) + "]";
        }
    } catch (...) {
        // Shown as describeError shows it.
    }
    return describeError(thrown);
}

}  // namespace duoglance
