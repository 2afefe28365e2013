#include "tools/nuvractl/check.h"

#include "tools/nuvractl/package_install.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/stale_registration.h"

namespace {

// The DLL that check is about: PATH, the registered server, or the one beside nuvractl.exe,
// which the package installs together.
void NamePackageRepairWhenInstalledByIt(const std::wstring& givenPath, Report& report)
{
    for (const std::wstring& candidate : {givenPath, RegisteredServer(), DllBesideProgram()}) {
        const std::wstring product = PackageThatInstalled(candidate);
        if (!product.empty()) {
            report.NamePackageRepair(product);
            return;
        }
    }
}

}  // namespace

Outcome RunCheck(const CommandLine& line, Report& report)
{
    report.Ok(std::string("checking the ") + kClientViewName + " registry view, where " +
              kClientViewName + " clients look");
    CheckContext context;
    if (!line.path.empty())
        context.givenPath = FullPath(line.path);
    NamePackageRepairWhenInstalledByIt(context.givenPath, report);
    CheckRegistration(context, report);
    const bool objectChecked = context.classRegistered && context.serverFileThere;
    if (objectChecked)
        CheckObject(context, report);

    std::string summary = "check: ";
    if (report.Faults() == 0 && report.Warnings() == 0)
        summary += "everything held";
    else
        summary += std::to_string(report.Faults()) + " fault(s), " +
                   std::to_string(report.Warnings()) + " warning(s)";
    if (!objectChecked)
        summary += "; the object was not tried, for want of a registered server file";
    report.Summary(summary);
    return report.Faults() == 0 ? Outcome::kSucceeded : Outcome::kFaultsFound;
}
