/*
 * Makes a fresh P-256 key, builds a self-signed certificate for it and writes the key and the
 * certificate as two PEM files into a given directory. The constructor runs the steps in order.
 * Each helper returns false or null at the first failing OpenSSL call, and the unique_ptr deleters
 * free every OpenSSL object on every exit path. The object is valid only when both files were
 * written.
 */
#include "testsupport/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct CPkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CX509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};
struct CX509ExtDeleter {
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
struct CBioDeleter {
    void operator()(BIO* p) const { BIO_free_all(p); }
};
using CPkeyPtr = std::unique_ptr<EVP_PKEY, CPkeyDeleter>;
using CX509Ptr = std::unique_ptr<X509, CX509Deleter>;
using CX509ExtPtr = std::unique_ptr<X509_EXTENSION, CX509ExtDeleter>;
using CBioPtr = std::unique_ptr<BIO, CBioDeleter>;

// Issuer and subject in the context are both this certificate, since it signs itself; the "hash"
// subject key identifier is taken from its public key, which must already be set. X509_add_ext
// stores its own copy, so pExt still frees the extension made here.
bool AddExtension(X509* pCert, int nNid, const char* pszValue) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, pCert, pCert, nullptr, nullptr, 0);
    CX509ExtPtr pExt(X509V3_EXT_nconf_nid(nullptr, &ctx, nNid, pszValue));
    return pExt && X509_add_ext(pCert, pExt.get(), -1) == 1;
}

bool AddName(X509_NAME* pName, const char* pszField, const char* pszValue) {
    return X509_NAME_add_entry_by_txt(pName, pszField, MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(pszValue), -1, -1,
                                      0) == 1;
}

// The && chain stops at the first failure. The issuer name is copied from the finished subject,
// and signing comes last because the signature covers every field set before it.
CX509Ptr MakeCertificate(EVP_PKEY* pKey) {
    CX509Ptr pCert(X509_new());
    if (!pCert) return nullptr;
    X509* p = pCert.get();
    X509_NAME* pName = X509_get_subject_name(p);
    bool bOk = X509_set_version(p, 2) == 1 &&  // version 3
               ASN1_INTEGER_set(X509_get_serialNumber(p), 1) == 1 &&
               X509_gmtime_adj(X509_getm_notBefore(p), -3600) != nullptr &&
               X509_gmtime_adj(X509_getm_notAfter(p), 2 * 24 * 3600) != nullptr &&
               X509_set_pubkey(p, pKey) == 1 && AddName(pName, "O", "TamRenova tests") &&
               AddName(pName, "CN", "127.0.0.1") && X509_set_issuer_name(p, pName) == 1 &&
               AddExtension(p, NID_basic_constraints, "critical,CA:TRUE") &&
               AddExtension(p, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
               AddExtension(p, NID_subject_key_identifier, "hash") &&
               AddExtension(p, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
               X509_sign(p, pKey, EVP_sha256()) > 0;
    if (!bOk) return nullptr;
    return pCert;
}

// Writes the key when pKey is given, otherwise the certificate; the key is stored without
// encryption. The file is flushed and closed when pBio leaves scope.
bool WritePem(const std::string& strPath, EVP_PKEY* pKey, X509* pCert) {
    CBioPtr pBio(BIO_new_file(strPath.c_str(), "wb"));
    if (!pBio) return false;
    if (pKey)
        return PEM_write_bio_PrivateKey(pBio.get(), pKey, nullptr, nullptr, 0, nullptr, nullptr) ==
               1;
    return PEM_write_bio_X509(pBio.get(), pCert) == 1;
}

}  // namespace

// Any failure returns with m_bValid still false, and the key file may already exist without a
// certificate file.
CTestCertificate::CTestCertificate(const std::string& strNativeDir)
    : m_strCertFile(strNativeDir + "/test-cert.pem"), m_strKeyFile(strNativeDir + "/test-key.pem") {
    CPkeyPtr pKey(EVP_EC_gen("P-256"));
    if (!pKey) return;
    CX509Ptr pCert = MakeCertificate(pKey.get());
    if (!pCert) return;
    m_bValid = WritePem(m_strKeyFile, pKey.get(), nullptr) &&
               WritePem(m_strCertFile, nullptr, pCert.get());
}
