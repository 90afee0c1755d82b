/*
 * Defines a module whose definition carries only the JavaScript name "StoreReview".
 */
#include "readymade/StoreReviewModule.h"

namespace platform::readymade {

// The context is handed to the Module base; no fields are added here.
StoreReviewModule::StoreReviewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition StoreReviewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("StoreReview")});
}

modulehost::ModuleClass StoreReviewModule::moduleClass()
{
    return modulehost::moduleClassOf<StoreReviewModule>("StoreReviewModule");
}

} // namespace platform::readymade
