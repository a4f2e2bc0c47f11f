/*
 * Turns every IDialogView call into a CViewEvent. Record appends the event and then calls
 * m_onEvent, so a test hook sees each event just after it is stored. The query methods rescan the
 * whole list on every call, and ShowMessageBox consumes queued box actions in the order they were
 * added.
 */
#include "framework/views/RecordingView.h"

std::string ToString(const CViewEvent& e) {
    // Indexed by kind, so the names must stay in EKind's order. For example, a Text event for 1112
    // with "Ready" prints Text(1112,"Ready",0,0).
    static const char* const kNames[] = {"Create", "Destroy", "Caption", "Text",
                                         "Enable", "Range",   "Pos",     "MessageBox"};
    return std::string(kNames[e.kind]) + "(" + std::to_string(e.nId) + ",\"" + e.strText + "\"," +
           std::to_string(e.nA) + "," + std::to_string(e.nB) + ")";
}

std::vector<std::string> CRecordingView::MessageBoxes() const {
    std::vector<std::string> vecTexts;
    for (const CViewEvent& e : m_vecEvents) {
        if (e.kind == CViewEvent::MessageBox) vecTexts.push_back(e.strText);
    }
    return vecTexts;
}

std::vector<std::string> CRecordingView::Texts(int nId) const {
    std::vector<std::string> vecTexts;
    for (const CViewEvent& e : m_vecEvents) {
        // Only consecutive repeats are dropped: A, A, B, A gives A, B, A.
        if (e.kind == CViewEvent::Text && e.nId == nId && (vecTexts.empty() || vecTexts.back() != e.strText)) {
            vecTexts.push_back(e.strText);
        }
    }
    return vecTexts;
}

std::vector<int> CRecordingView::Positions(int nId) const {
    std::vector<int> vecPositions;
    for (const CViewEvent& e : m_vecEvents) {
        if (e.kind == CViewEvent::Pos && e.nId == nId) vecPositions.push_back(e.nA);
    }
    return vecPositions;
}

std::size_t CRecordingView::ControlChanges() const {
    std::size_t n = 0;
    for (const CViewEvent& e : m_vecEvents) {
        if (e.kind == CViewEvent::Text || e.kind == CViewEvent::Enable || e.kind == CViewEvent::Range ||
            e.kind == CViewEvent::Pos) {
            ++n;
        }
    }
    return n;
}

void CRecordingView::Record(CViewEvent event) {
    m_vecEvents.push_back(std::move(event));
    if (m_onEvent) m_onEvent(m_vecEvents.back());
}

void CRecordingView::OnCreate(const CDialogTemplate& tmpl) {
    Record({CViewEvent::Create, static_cast<int>(tmpl.nId), tmpl.strCaption});
}

void CRecordingView::OnDestroy() { Record({CViewEvent::Destroy, 0, std::string()}); }

void CRecordingView::SetCaption(const std::string& strCaption) {
    Record({CViewEvent::Caption, 0, strCaption});
}

void CRecordingView::SetControlText(int nId, const std::string& strText) {
    Record({CViewEvent::Text, nId, strText});
}

void CRecordingView::EnableControl(int nId, bool bEnable) {
    Record({CViewEvent::Enable, nId, std::string(), bEnable ? 1 : 0});
}

void CRecordingView::SetProgressRange(int nId, int nLower, int nUpper) {
    Record({CViewEvent::Range, nId, std::string(), nLower, nUpper});
}

void CRecordingView::SetProgressPos(int nId, int nPos) {
    Record({CViewEvent::Pos, nId, std::string(), nPos});
}

int CRecordingView::ShowMessageBox(const std::string& strCaption, const std::string& strText) {
    // Only the latest caption is kept; the event carries the text.
    m_strMessageBoxCaption = strCaption;
    Record({CViewEvent::MessageBox, 0, strText});
    // The box is recorded before its action runs, so m_onEvent and the action both see it in
    // Events(). With no action queued, the box is answered OK at once.
    if (!m_actions.empty()) {
        BoxAction action = std::move(m_actions.front());
        m_actions.pop_front();
        action(strText);
    }
    return IDOK;
}
