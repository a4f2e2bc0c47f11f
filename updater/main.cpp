// The updater program TamRenova.
#include <memory>

#include "framework/DialogView.h"
#include "updater/RenovaApp.h"

CRenovaApp theApp;

int main(int argc, char** argv) {
    std::unique_ptr<IDialogView> pView = AfxMakePlatformView();
    // Only a raw pointer is registered; pView still owns the view.
    AfxSetDefaultView(pView.get());
    const int nExitCode = AfxWinMain(argc, argv);
    // Cleared before pView frees the view at return, leaving no dangling default.
    AfxSetDefaultView(nullptr);
    return nExitCode;
}
