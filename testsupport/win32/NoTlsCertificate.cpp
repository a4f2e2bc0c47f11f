// The test certificate on Windows, where the tests have no TLS library: no
// certificate is ever made, so IsValid() is false.
#include "testsupport/TestCertificate.h"

CTestCertificate::CTestCertificate(const std::string& strNativeDir)
    : m_strCertFile(strNativeDir + "/test-cert.pem"),
      m_strKeyFile(strNativeDir + "/test-key.pem") {}
