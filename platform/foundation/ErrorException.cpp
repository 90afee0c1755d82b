/*
 * Keeps a copy of the description, so what() points into storage that lives as long as the
 * exception.
 */
#include "foundation/ErrorException.h"

#include <utility>

namespace platform::foundation {

// error_ is declared before description_, so it is already initialized when the description is
// read from it.
ErrorException::ErrorException(Error error) : error_(std::move(error)), description_(error_.localizedDescription()) {}

} // namespace platform::foundation
