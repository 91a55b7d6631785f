#pragma once

#include <functional>

namespace app {
class Const;
class ConstIni;
} // namespace app

// The register of building qualifications in the program.
namespace rub {

// Registers the register's data module "dmRub" (on the local module's connection, its lookups
// resolving to the local dictionaries) and its long-lived windows "fmMainRub", "fmRubSlowniki" and
// "fmRubListy" with the application object. `constants` gives the program's Const.
void RegisterRub(std::function<app::Const&()> constants);

// The start-up step of the register: ticks "Uruchom przy starcie systemu VOSTRIN" as StartRub says
// and, when it is 1, shows the register modally in a window of its own; afterwards the register is
// free to be hosted in the member register's tab.
void StartRub(app::ConstIni& settings);

} // namespace rub
