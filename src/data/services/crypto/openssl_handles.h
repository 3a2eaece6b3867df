/*
 * Ties OpenSSL objects to unique_ptr, so they are released on every way out of a scope, exceptions
 * included. It also gives byte views of a QByteArray in the pointer type OpenSSL expects.
 */
#pragma once
// Owning handles for the OpenSSL objects used by the primitives.

#include <memory>

#include <openssl/evp.h>

namespace cv::crypto::detail {

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX *ctx) const { EVP_MAC_CTX_free(ctx); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// The pointer is borrowed: it holds while the array lives and is not modified.
inline const unsigned char *bytes(const QByteArray &data) {
    return reinterpret_cast<const unsigned char *>(data.constData());
}
// data() detaches a shared array first, so writing here leaves other copies alone. Size the array
// beforehand.
inline unsigned char *bytes(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }

} // namespace cv::crypto::detail
