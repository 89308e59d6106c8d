#pragma once
// The page encryption of the table files, for the backup: it reads a table
// file's pages in the clear (to compress them) and writes them back
// encrypted on restore, byte for byte as the engine's cipher does (AES-256
// in CBC mode per page with a random IV, an HMAC-SHA1 of each page and its
// number, the file's salt in the first 16 bytes of page 1), so a restored
// file opens with the engine like the original. Clear pages never leave
// memory.
#include <QByteArray>
#include <memory>

namespace db::detail {

inline constexpr int CipherPageSize = 4096; // the engine's cipher_page_size
inline constexpr int CipherSaltSize = 16;

struct HmacKey;

class TPageCipher
{
public:
    // `key`: the table's raw 32-byte key; `salt`: the first 16 bytes of the
    // table file.
    TPageCipher(const QByteArray &key, const QByteArray &salt);
    ~TPageCipher();
    TPageCipher(const TPageCipher &) = delete;
    TPageCipher &operator=(const TPageCipher &) = delete;

    // One page of the file (`pgno` from 1) into its clear contents; false
    // when the page fails its HMAC (damaged or another key). Page 1 keeps
    // the salt in its first 16 bytes; the reserved tail of every page comes
    // out as zeros.
    bool Decrypt(unsigned pgno, const unsigned char *in, unsigned char *out) const;
    // The clear page back into the file's form, with a fresh random IV.
    void Encrypt(unsigned pgno, const unsigned char *in, unsigned char *out) const;

private:
    QByteArray m_key;
    std::unique_ptr<HmacKey> m_hmac;
    QByteArray m_salt;
};

} // namespace db::detail
