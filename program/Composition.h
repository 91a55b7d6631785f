#pragma once

#include "register/TfmMain.h"

#include <QString>

#include <functional>
#include <memory>

namespace program {

// What the composition needs from whoever runs it: where the program's files are, and the splash
// window's two steps (the running program advances and frees its splash; a test passes nothing).
struct CompositionSetup {
    // The main window's folders and ini file; MainWindowSetup::forProgram() for the running program.
    reg::MainWindowSetup folders = reg::MainWindowSetup::forProgram();
    std::function<void()> advanceSplash;
    std::function<void()> freeSplash;

    // The folders of a test: the working folder with its item lists, the ini file, and the program's
    // folder (the default report folder and the delivered layouts).
    static CompositionSetup forFolders(const QString& workingFolder, const QString& iniPath,
                                       const QString& programFolder);
};

// The program as main() puts it together: the data modules, the windows registered with the
// application object, the commands of every subsystem, the main window with its first-show login and
// its close handlers. Only one composition lives at a time; its destruction takes the program apart
// in the reverse order (the application object's instances included).
//
// Throws what the start-up throws (app::ItemListError for a missing item list, any exception of a
// module's construction); nothing of a half-made composition is left behind.
class Composition {
public:
    explicit Composition(CompositionSetup setup);
    ~Composition();
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    reg::TfmMain& main() const;
    // Shows the main window: its first show logs in, as for a user.
    void show();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace program
