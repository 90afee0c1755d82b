/*
 * Gives JavaScript an ImagePicker module that carries a name and no functions.
 */
#include "readymade/ImagePickerModule.h"

namespace platform::readymade {

ImagePickerModule::ImagePickerModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition ImagePickerModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("ImagePicker")});
}

modulehost::ModuleClass ImagePickerModule::moduleClass()
{
    // The class name ImagePickerModule also names this module's row in the name-only table.
    return modulehost::moduleClassOf<ImagePickerModule>("ImagePickerModule");
}

} // namespace platform::readymade
