// The window suites run the real Qt Widgets on the offscreen platform in a private environment.

#include "gui/qt_suite.h"

int main(int argc, char** argv) {
    return kopirel::test::runWindowSuite(argc, argv, "kopirel-gui-test");
}
