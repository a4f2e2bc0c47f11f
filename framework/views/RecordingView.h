// A view for tests: records every change of the dialog's window and controls
// and answers message boxes from a script.
//
// Thread: the dialog's thread only (tests read it after the modal run).
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/DialogView.h"

struct CViewEvent {
    enum EKind { Create, Destroy, Caption, Text, Enable, Range, Pos, MessageBox };
    EKind kind;
    int nId = 0;           // control id (template id for Create)
    std::string strText;   // caption, text or message
    int nA = 0;            // enable flag, lower bound or position
    int nB = 0;            // upper bound

    bool operator==(const CViewEvent& o) const {
        return kind == o.kind && nId == o.nId && strText == o.strText && nA == o.nA && nB == o.nB;
    }
};

std::string ToString(const CViewEvent& event);
// Lets test frameworks print events readably in a failed comparison.
inline void PrintTo(const CViewEvent& event, std::ostream* pOut) { *pOut << ToString(event); }

class CRecordingView : public IDialogView {
public:
    // Called when a message box is shown, before it is answered (on the
    // dialog's thread); may post messages, press buttons and so on.
    using BoxAction = std::function<void(const std::string& strText)>;

    // Queues an action for the next message box; boxes without a queued
    // action are answered OK at once.
    void OnNextMessageBox(BoxAction action) { m_actions.push_back(std::move(action)); }

    const std::vector<CViewEvent>& Events() const { return m_vecEvents; }
    std::vector<std::string> MessageBoxes() const;
    // Status texts of control nId in order, repeats removed.
    std::vector<std::string> Texts(int nId) const;
    std::vector<int> Positions(int nId) const;
    // Events other than Create, Destroy, Caption and MessageBox.
    std::size_t ControlChanges() const;
    std::string m_strMessageBoxCaption;
    // Called after each recorded event (on the dialog's thread), e.g. to press
    // a button when a certain text appears.
    std::function<void(const CViewEvent&)> m_onEvent;

    void OnCreate(const CDialogTemplate& tmpl) override;
    void OnDestroy() override;
    void SetCaption(const std::string& strCaption) override;
    void SetControlText(int nId, const std::string& strText) override;
    void EnableControl(int nId, bool bEnable) override;
    void SetProgressRange(int nId, int nLower, int nUpper) override;
    void SetProgressPos(int nId, int nPos) override;
    int ShowMessageBox(const std::string& strCaption, const std::string& strText) override;
    bool IsMessageBoxOpen() override { return false; }

private:
    void Record(CViewEvent event);

    std::vector<CViewEvent> m_vecEvents;
    std::deque<BoxAction> m_actions;
};
