/*
 * Builds module classes from the name-only table and looks up ready-made module classes by runtime
 * class name. classOfRow wraps a table row in a class whose factory makes a NameOnlyModule holding
 * that row, and the module's definition takes its JavaScript name from the row. String lookup
 * checks the table rows first, then the two modules that have functions, and gives nullopt for any
 * other name.
 */
#include "readymade/ReadyMadeModules.h"

#include "readymade/ApplicationInfoModule.h"
#include "readymade/FileSystemModule.h"

#include <string>

namespace platform::readymade {

// Rows from nameOnlyModules have static storage, so the row_ reference stays valid for every
// module built from the table.
NameOnlyModule::NameOnlyModule(std::shared_ptr<modulehost::HostContext> context, const NameOnlyModuleRow& row)
    : Module(context), row_(row)
{
}

modulehost::ModuleDefinition NameOnlyModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name(std::string(row_.javaScriptName))});
}

namespace {

modulehost::ModuleClass classOfRow(const NameOnlyModuleRow& row)
{
    return modulehost::ModuleClass{std::string(row.className),
                                   [&row](std::shared_ptr<modulehost::HostContext> context) {
                                       return std::make_shared<NameOnlyModule>(std::move(context), row);
                                   }};
}

} // namespace

modulehost::ModuleClass nameOnlyModuleClass(NameOnlyClassName className)
{
    // The index was found while compiling, so it always lies inside the table.
    return classOfRow(nameOnlyModules[className.index()]);
}

std::optional<modulehost::ModuleClass> moduleClassFromString(std::string_view className)
{
    for (const auto& row : nameOnlyModules)
        if (row.className == className) return classOfRow(row);
    for (auto moduleClass : {FileSystemModule::moduleClass(), ApplicationInfoModule::moduleClass()})
        if (moduleClass.className == className) return moduleClass;
    return std::nullopt;
}

} // namespace platform::readymade
