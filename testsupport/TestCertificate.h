// A self-signed TLS certificate for tests, made at run time.
//
// The constructor makes a new P-256 key and a certificate for 127.0.0.1 and
// "localhost" (valid from an hour ago for two days, marked as its own CA), and
// writes both as PEM files into the given directory: the certificate is the
// one file a client needs to trust the server. Nothing throws; when anything
// fails, IsValid() is false.
#pragma once

#include <string>

class CTestCertificate {
public:
    // strNativeDir: an existing directory in native form (e.g. CTempDir::Native()).
    explicit CTestCertificate(const std::string& strNativeDir);

    bool IsValid() const { return m_bValid; }
    // Native paths of the certificate and of its private key.
    const std::string& CertFile() const { return m_strCertFile; }
    const std::string& KeyFile() const { return m_strKeyFile; }

private:
    bool m_bValid = false;
    std::string m_strCertFile;
    std::string m_strKeyFile;
};
