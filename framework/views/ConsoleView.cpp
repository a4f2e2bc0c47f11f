/*
 * Writes a dialog to a text console. CPlainView appends lines to its FILE* as a log. CTerminalView
 * keeps texts and progress bars in maps keyed by control id and renders them as one block in
 * template order. It redraws that block in place by moving the cursor back up over the lines it
 * printed last, and m_strShown and m_nLinesShown record what is on screen. OnCreate must come
 * first, and its template must stay alive until OnDestroy because only a pointer to it is kept.
 */
#include "framework/views/ConsoleView.h"

#include <algorithm>

#include "framework/Clock.h"

namespace {

// A progress bar as text: [#####.....]  42%
std::string RenderBar(int nLower, int nUpper, int nPos) {
    // Bar width in characters; 64-bit arithmetic keeps the products from overflowing int. Example:
    // range 0..200 at position 84 gives 16 '#', 24 '.' and 42%. An empty or reversed range gives
    // an empty bar at 0%, and positions outside the range are clamped.
    constexpr int kWidth = 40;
    const long long nRange = static_cast<long long>(nUpper) - nLower;
    long long nDone = nRange > 0 ? (static_cast<long long>(nPos) - nLower) * kWidth / nRange : 0;
    nDone = std::clamp<long long>(nDone, 0, kWidth);
    const long long nPercent = nRange > 0 ? std::clamp<long long>((static_cast<long long>(nPos) - nLower) * 100 / nRange, 0, 100) : 0;
    std::string strBar = "[" + std::string(static_cast<std::size_t>(nDone), '#') +
                         std::string(static_cast<std::size_t>(kWidth - nDone), '.') + "] ";
    const std::string strPercent = std::to_string(nPercent) + "%";
    // Pads the percentage to four characters: "42%" gets one space, "100%" none.
    return strBar + std::string(4 - std::min<std::size_t>(4, strPercent.size()), ' ') + strPercent;
}

}  // namespace

void CPlainView::OnCreate(const CDialogTemplate& tmpl) {
    m_nStatusLineId = tmpl.nStatusLineId;
    if (m_nStatusLineId < 0) {
        // A window with no status line shows its fixed texts.
        for (const CControlTemplate& c : tmpl.vecControls) {
            if (c.kind == EControlKind::StaticText && !c.strText.empty()) {
                std::fprintf(m_pOut, "%s\n", c.strText.c_str());
            }
        }
        std::fflush(m_pOut);
    }
}

void CPlainView::SetCaption(const std::string& strCaption) {
    if (strCaption.empty()) return;
    std::fprintf(m_pOut, "== %s ==\n", strCaption.c_str());
    std::fflush(m_pOut);
}

void CPlainView::SetControlText(int nId, const std::string& strText) {
    // Only the status line is logged, and only when its text changed, so repeated updates print
    // one line.
    if (nId != m_nStatusLineId || strText == m_strLastStatus) return;
    m_strLastStatus = strText;
    std::fprintf(m_pOut, "%s\n", strText.c_str());
    std::fflush(m_pOut);
}

int CPlainView::ShowMessageBox(const std::string& strCaption, const std::string& strText) {
    std::fprintf(m_pOut, "[%s] %s\n", strCaption.c_str(), strText.c_str());
    std::fflush(m_pOut);
    return IDOK;
}

void CTerminalView::OnCreate(const CDialogTemplate& tmpl) {
    m_pTemplate = &tmpl;
    m_texts.clear();
    m_bars.clear();
    for (const CControlTemplate& c : tmpl.vecControls) {
        // Id-less texts are kept only when there is no status line, so otherwise Render leaves
        // them out. Each bar starts at 0..100, position 0.
        if (c.kind == EControlKind::StaticText && c.nId >= 0) m_texts[c.nId] = c.strText;
        if (c.kind == EControlKind::ProgressBar) m_bars[c.nId] = CBar();
        if (c.kind == EControlKind::StaticText && c.nId < 0 && tmpl.nStatusLineId < 0) {
            m_texts[c.nId] = c.strText;
        }
    }
    m_nLinesShown = 0;
    m_strShown.clear();
    Redraw(true);
}

void CTerminalView::OnDestroy() {
    // Forced so a change held back by the throttle still reaches the screen; the zero line count
    // leaves this block in place for the next dialog to draw below.
    Redraw(true);
    m_pTemplate = nullptr;
    m_nLinesShown = 0;
}

void CTerminalView::SetCaption(const std::string& strCaption) {
    if (strCaption.empty()) return;
    // The caption goes above the block, once.
    if (m_nLinesShown > 0) std::fprintf(m_pOut, "\033[%dF\033[J", m_nLinesShown);
    std::fprintf(m_pOut, "== %s ==\n", strCaption.c_str());
    m_nLinesShown = 0;
    m_strShown.clear();
    Redraw(true);
}

void CTerminalView::SetControlText(int nId, const std::string& strText) {
    m_texts[nId] = strText;
    Redraw(false);
}

void CTerminalView::SetProgressRange(int nId, int nLower, int nUpper) {
    m_bars[nId].nLower = nLower;
    m_bars[nId].nUpper = nUpper;
    Redraw(false);
}

void CTerminalView::SetProgressPos(int nId, int nPos) {
    m_bars[nId].nPos = nPos;
    Redraw(false);
}

int CTerminalView::ShowMessageBox(const std::string& strCaption, const std::string& strText) {
    Redraw(true);
    std::fprintf(m_pOut, "[%s] %s\n", strCaption.c_str(), strText.c_str());
    std::fflush(m_pOut);
    m_nLinesShown = 0;  // the block is redrawn below the message
    m_strShown.clear();
    return IDOK;
}

std::string CTerminalView::Render() const {
    std::string strBlock;
    if (!m_pTemplate) return strBlock;
    // Lines in template order: texts as they stand now, bars drawn.
    for (const CControlTemplate& c : m_pTemplate->vecControls) {
        if (c.kind == EControlKind::ProgressBar) {
            const auto it = m_bars.find(c.nId);
            const CBar bar = it == m_bars.end() ? CBar() : it->second;
            strBlock += "  " + RenderBar(bar.nLower, bar.nUpper, bar.nPos) + "\n";
        } else if (c.kind == EControlKind::StaticText) {
            const auto it = m_texts.find(c.nId);
            if (it != m_texts.end()) strBlock += it->second + "\n";
        }
    }
    return strBlock;
}

void CTerminalView::Redraw(bool bForce) {
    const std::string strBlock = Render();
    // Unchanged output is skipped unless a forced call finds a held-back change.
    if (strBlock == m_strShown && !(bForce && m_bPending)) return;
    const std::uint32_t nNow = AfxGetTickCount();
    // Once a block is shown, unforced draws come at most every 50 ticks. With the last draw at
    // 1000 and now 1030, the change is only marked pending, and a later call draws it.
    if (!bForce && m_nLinesShown > 0 && AfxElapsedTicks(m_nLastDraw, nNow) < 50) {
        m_bPending = true;
        return;
    }
    if (m_nLinesShown > 0) std::fprintf(m_pOut, "\033[%dF", m_nLinesShown);
    int nLines = 0;
    std::size_t nStart = 0;
    // Render ends every line with a newline, so each find succeeds. Clearing each line first keeps
    // a shorter text from leaving a tail of the old one.
    while (nStart < strBlock.size()) {
        const std::size_t nEnd = strBlock.find('\n', nStart);
        std::fprintf(m_pOut, "\033[2K%s\n", strBlock.substr(nStart, nEnd - nStart).c_str());
        ++nLines;
        nStart = nEnd + 1;
    }
    std::fflush(m_pOut);
    m_nLinesShown = nLines;
    m_strShown = strBlock;
    m_nLastDraw = nNow;
    m_bPending = false;
}
