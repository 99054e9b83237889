/*
 * Stands in for platform services with in-memory state that a test can fill beforehand and read
 * afterwards. Dialogs and the event pump take scripted answers or events from the front of a
 * queue, and fall back to fixed behaviour once it is empty. Switches such as failWrites and hasMpr
 * make a service refuse. The pump's sleeps advance a counter instead of waiting.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>

namespace moravin {

bool FakeRegistry::keyExists(RegistryRoot root, std::string_view path) {
    return hive(root).findKey(fullKeyPath(root, path)) != nullptr;
}

std::optional<RegValue> FakeRegistry::readValue(RegistryRoot root, std::string_view path,
                                                std::string_view name) {
    if (const HiveValue* v = hive(root).findValue(fullKeyPath(root, path), name)) return v->value;
    return std::nullopt;
}

bool FakeRegistry::createKey(RegistryRoot root, std::string_view path) {
    const std::string full = fullKeyPath(root, path);
    // An existing key counts as success even while failWrites is set; only adding a new one is
    // refused.
    if (hive(root).findKey(full)) return true;
    if (failWrites) return false;
    hive(root).ensureKey(full);
    return true;
}

void FakeRegistry::writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                              const RegValue& value) {
    // Thrown before the count and the store are touched, so writeCount leaves refused writes out.
    if (failWrites) throw RegistryWriteError("Failed to set data for '" + std::string(name) + "'");
    ++writeCount;
    hive(root).setValue(fullKeyPath(root, path), name, value);
}

// Tags add up: a window tagged twice is found by windowExists under either class.
void FakeWindows::setWindowClass(QWindow& window, const std::string& className) {
    tagged_.push_back(Tagged{QPointer<QWindow>(&window), className});
}

void FakeWindows::setSearchTitle(QWindow& window, const std::string& title) {
    for (auto& [tagged, text] : searchTitles_)
        if (tagged == &window) {
            text = title;
            return;
        }
    searchTitles_.emplace_back(&window, title);
}

std::string FakeWindows::searchTitle(const QWindow& window) const {
    for (const auto& [tagged, text] : searchTitles_)
        if (tagged == &window) return text;
    return window.title().toStdString();
}

void FakeWindows::hideFromTaskbar(QWindow& window) {
    noTaskbar_.emplace_back(&window);
}

bool FakeWindows::isHiddenFromTaskbar(const QWindow& window) const {
    // A QPointer turns null when its window is destroyed, so a new window at the same address is
    // not taken for the old one.
    return std::any_of(noTaskbar_.begin(), noTaskbar_.end(),
                       [&](const QPointer<QWindow>& w) { return w == &window; });
}

void FakeWindows::addForeignWindow(std::string className, std::string title) {
    foreign_.emplace_back(std::move(className), std::move(title));
}

bool FakeWindows::windowExists(std::string_view className, std::string_view title) {
    for (const auto& [cls, t] : foreign_)
        if (cls == className && t == title) return true;
    // A destroyed window leaves its tag behind with a null pointer, which has to be tested before
    // searchTitle dereferences it.
    for (const auto& tag : tagged_)
        if (tag.window && tag.className == className && searchTitle(*tag.window) == title)
            return true;
    return false;
}

MessageResult FakeDialogs::messageBox(const std::string& text, const std::string& caption,
                                      MessageButtons buttons, MessageIcon icon,
                                      MessageDefault defaultButton) {
    messages.push_back(RecordedMessage{text, caption, buttons, icon, defaultButton});
    // Scripted answers are used in order and returned unchecked, even one that buttons does not
    // offer.
    if (!answers.empty()) {
        const MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageResult::Ok;
        case MessageButtons::OkCancel:
            return defaultButton == MessageDefault::No ? MessageResult::Cancel : MessageResult::Ok;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return defaultButton == MessageDefault::No ? MessageResult::No : MessageResult::Yes;
    }
    return MessageResult::Ok;
}

FileDialogAnswer FakeDialogs::openFileDialog(const FileDialogRequest& request) {
    return answerFileDialog(false, request);
}

FileDialogAnswer FakeDialogs::saveFileDialog(const FileDialogRequest& request) {
    return answerFileDialog(true, request);
}

FileDialogAnswer FakeDialogs::answerFileDialog(bool save, const FileDialogRequest& request) {
    fileDialogs.push_back(RecordedFileDialog{save, request});
    FileDialogAnswer answer;
    answer.autoPreview = request.autoPreview;
    answer.listStyle = request.listStyle;
    answer.filterIndex = request.filterIndex;
    // With nothing scripted the dialog counts as cancelled, and the answer carries the request's
    // own settings back.
    if (fileChoices.empty()) return answer;
    const FileDialogChoice choice = fileChoices.front();
    fileChoices.pop_front();
    if (!choice.accept) return answer;
    answer.accepted = true;
    answer.files = choice.files;
    const bool folder = save && request.fileAction == FileActionFolder;
    // Only an open dialog with multi-select may answer several files; otherwise the first is kept.
    if ((save || !request.allowMultiSelect) && answer.files.size() > 1) answer.files.resize(1);
    if (folder)
        for (auto& file : answer.files) file = FolderChooserPath(file);
    answer.filterIndex = choice.filterIndex;
    if (choice.autoPreview) answer.autoPreview = *choice.autoPreview;
    // The dialog records the style of the view it closed in: 1 details, 3 the list.
    if (!save) {
        // A request style of 0 with no scripted style answers 3; a cancelled dialog gives the 0
        // back unchanged.
        const int style = choice.listStyle ? *choice.listStyle : request.listStyle;
        answer.listStyle = style == 1 ? 1 : 3;
    }
    return answer;
}

std::vector<std::string> FakeDialogs::texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

void FakeEventPump::scriptAt(int call, std::function<void()> event) {
    timed_.emplace_back(call, std::move(event));
}

void FakeEventPump::processMessages() {
    ++processCalls;
    for (auto it = timed_.begin(); it != timed_.end();) {
        if (it->first == processCalls) {
            // Taken out of the list before it runs, so an event that pumps messages itself cannot
            // start it again.
            auto event = std::move(it->second);
            it = timed_.erase(it);
            event();
        } else {
            ++it;
        }
    }
    // After the timed events, this call takes at most one queued event; the rest wait for later
    // calls.
    if (!events_.empty()) {
        auto event = std::move(events_.front());
        events_.pop_front();
        event();
    }
}

void FakeEventPump::sleep(int milliseconds) {
    sleeps.push_back(milliseconds);
    sleptMilliseconds += milliseconds;
    clockMicroseconds += std::int64_t(milliseconds) * 1000;
}

void FakeEventPump::sleepUntil(std::int64_t microseconds) {
    if (microseconds <= clockMicroseconds) return;
    // Rounds to the nearest millisecond for the record, while the clock lands exactly on the
    // target: a wait of 1500 microseconds is logged as 2, one of 1499 as 1.
    const int milliseconds = int((microseconds - clockMicroseconds + 500) / 1000);
    sleeps.push_back(milliseconds);
    sleptMilliseconds += milliseconds;
    clockMicroseconds = microseconds;
}

PwdChangePasswordFn FakePasswordLibraries::loadPwdChangePassword() {
    if (!hasMpr) return {};
    // The returned function keeps a pointer to this fake, so it must not be called after the fake
    // is gone.
    return
        [this](const std::string& keyName, WindowHandle owner, std::uint32_t r1, std::uint32_t r2) {
            changeCalls.push_back(ChangeCall{keyName, owner, r1, r2});
            return 0;
        };
}

VerifyScreenSavePwdFn FakePasswordLibraries::loadVerifyScreenSavePwd() {
    if (!hasPasswordCpl) return {};
    return [this](WindowHandle owner) {
        verifyCalls.push_back(owner);
        // Read at the time of the call, so changing passwordAccepted also affects a function
        // loaded earlier.
        return passwordAccepted;
    };
}

}  // namespace moravin
