// Windows-only: the test server has no TLS library on Windows. These stand in
// for the few OpenSSL calls it makes: a TLS context can never be made, so a
// server asked for TLS does not start, and no connection ever speaks TLS.
#pragma once

struct SSL;
struct SSL_CTX;
struct SSL_METHOD;

constexpr int SSL_ERROR_WANT_READ = 2;
constexpr int SSL_ERROR_WANT_WRITE = 3;
constexpr int SSL_ERROR_ZERO_RETURN = 6;
constexpr int SSL_FILETYPE_PEM = 1;

inline const SSL_METHOD* TLS_server_method() { return nullptr; }
inline SSL_CTX* SSL_CTX_new(const SSL_METHOD*) { return nullptr; }
inline void SSL_CTX_free(SSL_CTX*) {}
inline int SSL_CTX_use_certificate_chain_file(SSL_CTX*, const char*) { return 0; }
inline int SSL_CTX_use_PrivateKey_file(SSL_CTX*, const char*, int) { return 0; }
inline int SSL_CTX_check_private_key(const SSL_CTX*) { return 0; }
inline SSL* SSL_new(SSL_CTX*) { return nullptr; }
inline void SSL_free(SSL*) {}
inline int SSL_set_fd(SSL*, int) { return 0; }
inline int SSL_accept(SSL*) { return -1; }
inline int SSL_read(SSL*, void*, int) { return -1; }
inline int SSL_write(SSL*, const void*, int) { return -1; }
inline int SSL_shutdown(SSL*) { return 0; }
inline int SSL_get_error(const SSL*, int) { return 1; }
inline void ERR_clear_error() {}
