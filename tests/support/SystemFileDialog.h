#pragma once

// Drives the system's own file dialog of this process, as a user would, on Windows. JUCE runs
// the native dialog on a thread of its own, so there is no JUCE component to inspect: the dialog
// is found among the process's top-level windows and worked through its controls, while the
// test's thread keeps JUCE's message loop going.

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

 #include "support/RunMessageLoop.h"

 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>

 #include <commctrl.h>
 #include <dlgs.h>

 #include <functional>
 #include <iterator>
 #include <vector>

namespace test_support
{
class SystemFileDialog
{
public:
    // The first visible dialog window of this process, waited for while the message loop runs;
    // an invalid dialog once the time is up.
    static SystemFileDialog waitForOne (int timeoutMilliseconds)
    {
        HWND found = nullptr;
        waitUntil (timeoutMilliseconds, [&found] {
            EnumWindows (
                [] (HWND window, LPARAM result) -> BOOL {
                    DWORD process = 0;
                    GetWindowThreadProcessId (window, &process);

                    if (process != GetCurrentProcessId() || ! IsWindowVisible (window) || classOf (window) != "#32770")
                        return TRUE;

                    *reinterpret_cast<HWND*> (result) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM> (&found));
            return found != nullptr;
        });
        return SystemFileDialog (found);
    }

    // Runs the message loop until the condition holds; false once the time is up.
    static bool waitUntil (int timeoutMilliseconds, const std::function<bool()>& condition)
    {
        return runMessageLoopUntil (condition, timeoutMilliseconds);
    }

    bool isValid() const { return window != nullptr; }
    bool isOpen() const { return window != nullptr && IsWindow (window); }

    juce::String title() const { return textOf (window); }

    // A button's caption, without its keyboard-shortcut marker.
    juce::String buttonText (int commandId) const
    {
        auto* button = findControl (commandId);
        return button != nullptr ? textOf (button).removeCharacters ("&") : juce::String();
    }

    // Where the user types the file name: an edit control of its own, or the edit inside the
    // file-name combo box, depending on the dialog's make.
    HWND fileNameEdit() const
    {
        if (auto* edit = findControl (edt1))
            return edit;

        if (auto* combo = findControl (cmb13))
            return FindWindowExW (combo, nullptr, L"Edit", nullptr);

        return nullptr;
    }

    // The file types offered, as the dialog shows them.
    juce::StringArray fileTypes() const
    {
        auto* combo = findControl (cmb1);
        return combo != nullptr ? comboBoxItems (combo) : juce::StringArray();
    }

    // What the dialog lists of the folder it shows.
    juce::StringArray listedItems() const
    {
        const auto views = controlsOfClass ("SysListView32");
        return views.empty() ? juce::StringArray() : listViewItems (views.front());
    }

    // What the dialog is made of, one control a line: for the failure message.
    juce::String describe() const
    {
        juce::String text = "dialog \"" + title() + "\"\n";
        for (auto* control : controls())
            text << "  " << classOf (control) << " " << GetDlgCtrlID (control) << " \"" << textOf (control) << "\""
                 << (IsWindowVisible (control) ? "" : " (hidden)") << "\n";
        return text;
    }

    // The window's text, asked of the thread that owns it.
    static juce::String textOf (HWND window)
    {
        WCHAR text[1024] = {};
        send (window, WM_GETTEXT, (WPARAM) std::size (text), reinterpret_cast<LPARAM> (text));
        return juce::String (text);
    }

    static bool setText (HWND window, const juce::String& text)
    {
        return send (window, WM_SETTEXT, 0, reinterpret_cast<LPARAM> (text.toWideCharPointer())) != 0;
    }

    // A click on one of the dialog's buttons, by its command id (IDOK, IDCANCEL).
    void press (int commandId) const
    {
        PostMessageW (window, WM_COMMAND, MAKEWPARAM (commandId, BN_CLICKED),
                      reinterpret_cast<LPARAM> (findControl (commandId)));
    }

private:
    explicit SystemFileDialog (HWND w) : window (w) {}

    // Every control in the dialog, nested ones included.
    std::vector<HWND> controls() const
    {
        std::vector<HWND> found;
        EnumChildWindows (
            window,
            [] (HWND child, LPARAM list) -> BOOL {
                reinterpret_cast<std::vector<HWND>*> (list)->push_back (child);
                return TRUE;
            },
            reinterpret_cast<LPARAM> (&found));
        return found;
    }

    // The controls with the given window class.
    std::vector<HWND> controlsOfClass (const juce::String& windowClass) const
    {
        std::vector<HWND> found;
        for (auto* control : controls())
            if (classOf (control).equalsIgnoreCase (windowClass))
                found.push_back (control);
        return found;
    }

    // The items of a list view (the folder's contents), in their displayed order.
    static juce::StringArray listViewItems (HWND listView)
    {
        juce::StringArray items;
        const auto count = (int) send (listView, LVM_GETITEMCOUNT, 0, 0);

        for (int i = 0; i < count; ++i)
        {
            WCHAR buffer[512] = {};
            LVITEMW item {};
            item.iSubItem = 0;
            item.pszText = buffer;
            item.cchTextMax = (int) std::size (buffer);
            send (listView, LVM_GETITEMTEXTW, (WPARAM) i, reinterpret_cast<LPARAM> (&item));
            items.add (juce::String (buffer));
        }

        return items;
    }

    // The entries of a combo box.
    static juce::StringArray comboBoxItems (HWND comboBox)
    {
        juce::StringArray items;
        const auto count = (int) send (comboBox, CB_GETCOUNT, 0, 0);

        for (int i = 0; i < count; ++i)
        {
            WCHAR buffer[512] = {};
            if (send (comboBox, CB_GETLBTEXTLEN, (WPARAM) i, 0) < (LRESULT) std::size (buffer))
                send (comboBox, CB_GETLBTEXT, (WPARAM) i, reinterpret_cast<LPARAM> (buffer));
            items.add (juce::String (buffer));
        }

        return items;
    }

    static juce::String classOf (HWND window)
    {
        WCHAR name[256] = {};
        GetClassNameW (window, name, (int) std::size (name));
        return juce::String (name);
    }

    // A control by its id, wherever it sits among the dialog's nested panes.
    HWND findControl (int id) const
    {
        for (auto* control : controls())
            if (GetDlgCtrlID (control) == id)
                return control;
        return nullptr;
    }

    // The dialog's thread answers within this time, or the test fails instead of hanging.
    static LRESULT send (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW (window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result) == 0)
            return 0;
        return (LRESULT) result;
    }

    HWND window = nullptr;
};
} // namespace test_support

#endif
