// Windows-only test helpers that drive programs the way a user would: start a
// program and wait for it a bounded time, and answer its message boxes.
//
// No Windows header is needed to use them. Every wait is bounded; nothing
// throws. A message box is a top-level window of the dialog class "#32770"
// with an OK button (IDOK) and a text control 0xFFFF; the dialog boxes of the
// system's own windows have no OK button and are left alone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A path of the build machine as a Windows program sees it: under Wine the
// build machine's root directory is drive Z:. Windows paths stay as they are.
std::string WindowsPathOfBuildFile(const std::string& strPath);

// One started program (CreateProcessA with the command line, program first).
// The destructor ends a program that is still running.
class CStartedProgram {
public:
    explicit CStartedProgram(const std::string& strCommandLine);
    ~CStartedProgram();
    CStartedProgram(const CStartedProgram&) = delete;
    CStartedProgram& operator=(const CStartedProgram&) = delete;

    bool IsStarted() const;
    unsigned long ProcessId() const;
    // True when the program ended within nTimeoutMs; its exit code then.
    bool Wait(unsigned nTimeoutMs, int* pnExitCode = nullptr);

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};

struct CAnsweredBox {
    unsigned long nProcessId = 0;
    std::string strImagePath;  // the executable of the box's process
    std::string strCaption;
    std::string strText;
    std::string strOwnerCaption;  // the window that owns the box; empty for none
    bool bIcon = false;           // an icon is shown
    // The icon is the system's warning icon. Icon handles are a process's
    // own: known only for boxes of the answering process.
    bool bWarningIcon = false;
};

// Looks for message boxes every 20 ms on a thread of its own, from
// construction to destruction. A box whose process the filter accepts is
// read and closed with its OK button, once.
class CMessageBoxAnswerer {
public:
    using Filter = std::function<bool(unsigned long nProcessId, const std::string& strImagePath)>;

    explicit CMessageBoxAnswerer(Filter filter);
    ~CMessageBoxAnswerer();
    CMessageBoxAnswerer(const CMessageBoxAnswerer&) = delete;
    CMessageBoxAnswerer& operator=(const CMessageBoxAnswerer&) = delete;

    // The boxes answered so far, in the order they were found.
    std::vector<CAnsweredBox> Answered() const;
    std::vector<std::string> Texts() const;
    // Waits up to nTimeoutMs until at least nCount boxes were answered.
    bool WaitForAnswers(std::size_t nCount, unsigned nTimeoutMs) const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};

// A filter for the boxes of one process.
CMessageBoxAnswerer::Filter BoxesOfProcess(unsigned long nProcessId);

// The text of control nId of the top-level window captioned strCaption (of
// any process); empty when there is none.
std::string WindowControlText(const std::string& strCaption, int nId);

// Saves what the screen shows of the client area of the top-level window
// captioned strCaption (without the frame, which a virtual display without a
// window manager may leave unpainted) as a 24-bit BMP file. False when there
// is no such window or no file.
bool SaveWindowPicture(const std::string& strCaption, const std::string& strBmpPath);
