// marvolan-testing: the program with the Testing interface that the x11 tests
// read. Built with the tests only and never installed.

#include "model/AppModel.h"
#include "shell/Application.h"
#include "shell/testing/MarvolanTestingInterface.h"

int main(int argc, char** argv) {
    marvolan::LaunchExtras extras;
    extras.extendService = [](marvolan::MarvolanService& service, marvolan::AppModel& model) {
        new marvolan::MarvolanTestingInterface(
            &service, [&model] { return QString::fromStdString(*model.lastActionMessage); });
    };
    return marvolan::runMarvolan(argc, argv, extras);
}
