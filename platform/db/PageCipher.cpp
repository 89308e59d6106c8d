#include "platform/db/PageCipher.h"

#include <cstring>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace db::detail {

namespace {

constexpr int IvSize = 16;
constexpr int HmacSize = 20;
constexpr int Reserve = 48; // IV and HMAC rounded up to the AES block
constexpr unsigned char HmacSaltMask = 0x3a;
constexpr int HmacKdfIterations = 2;

} // namespace

// HMAC-SHA1 keyed once; each page works on a copy of the keyed context.
struct HmacKey
{
    EVP_MAC *mac = nullptr;
    EVP_MAC_CTX *ctx = nullptr;
    explicit HmacKey(const QByteArray &key)
    {
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
        if (!ctx
            || !EVP_MAC_init(ctx, reinterpret_cast<const unsigned char *>(key.constData()),
                size_t(key.size()), params))
            throw std::runtime_error("HMAC");
    }
    ~HmacKey()
    {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
};

namespace {

void Hmac(const HmacKey &key, unsigned pgno, const unsigned char *data, int size, unsigned char *out)
{
    // Over the encrypted area and the IV that follows it, then the page
    // number in the machine's byte order (as the engine does).
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_dup(key.ctx);
    size_t len = 0;
    const uint32_t n = pgno;
    const bool ok = ctx && EVP_MAC_update(ctx, data, size_t(size))
        && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(&n), sizeof n)
        && EVP_MAC_final(ctx, out, &len, EVP_MAX_MD_SIZE);
    EVP_MAC_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("HMAC");
}

// The cipher fetched once (an implicit fetch at every page costs more than
// the page), and one context per thread, reused page after page.
const EVP_CIPHER *AesCbc()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

void Cbc(bool encrypt, const QByteArray &key, const unsigned char *iv, const unsigned char *in,
    int size, unsigned char *out)
{
    struct Ctx
    {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        ~Ctx() { EVP_CIPHER_CTX_free(ctx); }
    };
    thread_local Ctx holder;
    EVP_CIPHER_CTX *ctx = holder.ctx;
    int n1 = 0;
    int n2 = 0;
    const bool ok = ctx && AesCbc()
        && EVP_CipherInit_ex(ctx, AesCbc(), nullptr,
            reinterpret_cast<const unsigned char *>(key.constData()), iv, encrypt ? 1 : 0)
        && EVP_CIPHER_CTX_set_padding(ctx, 0) && EVP_CipherUpdate(ctx, out, &n1, in, size)
        && EVP_CipherFinal_ex(ctx, out + n1, &n2);
    if (!ok || n1 + n2 != size)
        throw std::runtime_error("AES");
}

} // namespace

TPageCipher::TPageCipher(const QByteArray &key, const QByteArray &salt)
    : m_key(key)
    , m_salt(salt)
{
    QByteArray hmacSalt = salt;
    for (char &c : hmacSalt)
        c = char(c ^ HmacSaltMask);
    QByteArray hmacKey(key.size(), '\0');
    PKCS5_PBKDF2_HMAC(key.constData(), int(key.size()),
        reinterpret_cast<const unsigned char *>(hmacSalt.constData()), int(hmacSalt.size()),
        HmacKdfIterations, EVP_sha1(), int(hmacKey.size()),
        reinterpret_cast<unsigned char *>(hmacKey.data()));
    m_hmac = std::make_unique<HmacKey>(hmacKey);
    hmacKey.fill('\0');
}

TPageCipher::~TPageCipher()
{
    m_key.fill('\0');
}

bool TPageCipher::Decrypt(unsigned pgno, const unsigned char *in, unsigned char *out) const
{
    const int offset = pgno == 1 ? CipherSaltSize : 0;
    const int size = CipherPageSize - Reserve - offset;
    const unsigned char *area = in + offset;
    const unsigned char *iv = area + size;
    unsigned char mac[EVP_MAX_MD_SIZE];
    Hmac(*m_hmac, pgno, area, size + IvSize, mac);
    if (memcmp(mac, iv + IvSize, HmacSize) != 0) {
        // A page of zeros is one the engine never wrote (a short file's
        // tail): it reads as zeros.
        for (int i = 0; i < CipherPageSize; ++i)
            if (in[i] != 0)
                return false;
        memset(out, 0, CipherPageSize);
        return true;
    }
    if (offset)
        memcpy(out, in, size_t(offset));
    Cbc(false, m_key, iv, area, size, out + offset);
    memset(out + CipherPageSize - Reserve, 0, Reserve);
    return true;
}

void TPageCipher::Encrypt(unsigned pgno, const unsigned char *in, unsigned char *out) const
{
    const int offset = pgno == 1 ? CipherSaltSize : 0;
    const int size = CipherPageSize - Reserve - offset;
    unsigned char *area = out + offset;
    unsigned char *reserve = area + size;
    if (RAND_bytes(reserve, Reserve) != 1)
        throw std::runtime_error("RAND");
    if (offset)
        memcpy(out, m_salt.constData(), size_t(offset));
    Cbc(true, m_key, reserve, in + offset, size, area);
    Hmac(*m_hmac, pgno, area, size + IvSize, reserve + IvSize);
}

} // namespace db::detail
