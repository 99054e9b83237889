#pragma once
// The application object: no exception crosses Qt's event boundary. An error that escapes an
// event handler (a failed settings write, say) is shown to the user as a message box with
// its text, as the user-interface library of the design did.

#include <QApplication>

namespace moravin {

class Dialogs;

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* dialogs_ = nullptr;
};

}  // namespace moravin
