// Test double of the file system for the install tests (test code only).
//
// CTestFileSystem forwards to the platform's file system and, as a test asks,
// lists directories in a fixed order, makes the k-th MoveFile fail, refuses to
// delete files marked read-only until their attributes are reset (as Win32
// does), records every call and runs a hook before each CopyFile.
// CScopedFileSystem installs it for one scope and restores the platform's.
// Single-threaded, like the code under test.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/FileSystem.h"

class CTestFileSystem : public CFileSystemWrapper {
public:
    enum class EOrder { platform, ascending, descending };

    // Wraps the file system installed at construction (the platform's).
    CTestFileSystem() : CFileSystemWrapper(AfxGetFileSystem()) {}

    // Directory listings come sorted by name in this order.
    void SetListingOrder(EOrder order) { m_order = order; }
    // The nFailMove-th MoveFile call (counting from 1) fails without effect.
    void FailMove(int nFailMove) { m_nFailMove = nFailMove; }
    bool MoveFaultFired() const { return m_bMoveFaultFired; }
    // Marks a file read-only: DeleteFile fails on it until
    // SetFileAttributesNormal is called on it.
    void MarkReadOnly(const std::string& strPath) { m_readOnly.insert(AfxNativePath(strPath)); }
    bool AnyReadOnlyLeft() const { return !m_readOnly.empty(); }
    int DeletesRefused() const { return m_nDeletesRefused; }
    // The DeleteFile of this file fails without effect.
    void FailDelete(const std::string& strPath) { m_strFailDelete = AfxNativePath(strPath); }
    bool DeleteFaultFired() const { return m_bDeleteFaultFired; }
    // Runs before every CopyFile, with both paths.
    void OnCopy(std::function<void(const std::string&, const std::string&)> hook) {
        m_onCopy = std::move(hook);
    }

    // Every call, as "Operation path" or "Operation from -> to", in order.
    const std::vector<std::string>& Calls() const { return m_calls; }
    // The MoveFile calls as (from, to) pairs, in order.
    const std::vector<std::pair<std::string, std::string>>& Moves() const { return m_moves; }

    bool CreateDirectory(const std::string& p) override {
        m_calls.push_back("CreateDirectory " + p);
        return CFileSystemWrapper::CreateDirectory(p);
    }
    bool ListDirectory(const std::string& d, std::vector<CFindData>& e) override {
        m_calls.push_back("ListDirectory " + d);
        if (!CFileSystemWrapper::ListDirectory(d, e)) return false;
        if (m_order == EOrder::platform) return true;
        std::sort(e.begin(), e.end(), [this](const CFindData& a, const CFindData& b) {
            return m_order == EOrder::ascending ? a.strName < b.strName : b.strName < a.strName;
        });
        return true;
    }
    bool MoveFile(const std::string& f, const std::string& t) override {
        m_calls.push_back("MoveFile " + f + " -> " + t);
        m_moves.emplace_back(f, t);
        if (++m_nMoves == m_nFailMove) {
            m_bMoveFaultFired = true;
            return false;
        }
        return CFileSystemWrapper::MoveFile(f, t);
    }
    bool CopyFile(const std::string& f, const std::string& t) override {
        m_calls.push_back("CopyFile " + f + " -> " + t);
        if (m_onCopy) m_onCopy(f, t);
        return CFileSystemWrapper::CopyFile(f, t);
    }
    bool DeleteFile(const std::string& p) override {
        m_calls.push_back("DeleteFile " + p);
        const std::string strNative = AfxNativePath(p);
        if (m_readOnly.count(strNative) != 0) {
            ++m_nDeletesRefused;
            return false;
        }
        if (!m_strFailDelete.empty() && strNative == m_strFailDelete) {
            m_bDeleteFaultFired = true;
            return false;
        }
        return CFileSystemWrapper::DeleteFile(p);
    }
    bool SetFileAttributesNormal(const std::string& p) override {
        m_calls.push_back("SetFileAttributesNormal " + p);
        m_readOnly.erase(AfxNativePath(p));
        return CFileSystemWrapper::SetFileAttributesNormal(p);
    }
    bool RemoveDirectory(const std::string& p) override {
        m_calls.push_back("RemoveDirectory " + p);
        return CFileSystemWrapper::RemoveDirectory(p);
    }
    std::unique_ptr<CFile> OpenFile(const std::string& p, const char* m) override {
        m_calls.push_back("OpenFile " + p);
        return CFileSystemWrapper::OpenFile(p, m);
    }
    bool ReplaceFile(const std::string& f, const std::string& t) override {
        m_calls.push_back("ReplaceFile " + f + " -> " + t);
        return CFileSystemWrapper::ReplaceFile(f, t);
    }

private:
    EOrder m_order = EOrder::platform;
    int m_nFailMove = 0;
    int m_nMoves = 0;
    bool m_bMoveFaultFired = false;
    std::set<std::string> m_readOnly;
    int m_nDeletesRefused = 0;
    std::string m_strFailDelete;
    bool m_bDeleteFaultFired = false;
    std::function<void(const std::string&, const std::string&)> m_onCopy;
    std::vector<std::string> m_calls;
    std::vector<std::pair<std::string, std::string>> m_moves;
};

// Installs a file system for the lifetime of the object.
class CScopedFileSystem {
public:
    explicit CScopedFileSystem(IFileSystem& fileSystem) { AfxSetFileSystem(&fileSystem); }
    ~CScopedFileSystem() { AfxSetFileSystem(nullptr); }
    CScopedFileSystem(const CScopedFileSystem&) = delete;
    CScopedFileSystem& operator=(const CScopedFileSystem&) = delete;
};
