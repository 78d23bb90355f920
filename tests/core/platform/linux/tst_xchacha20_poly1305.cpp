// XChaCha20-Poly1305 built from OpenSSL's ChaCha20 pieces: HChaCha20 against the draft's
// published vector and against the ChaCha permutation written out here from its definition;
// sealing and opening, and every tampering that must fail.
#include "core/platform/linux/xchacha20_poly1305.h"
#include "test_program.h"

#include <QtEndian>
#include <QtTest>

#include <openssl/rand.h>

using namespace lumora;

namespace {
QByteArray xchachaRandom(int size)
{
    QByteArray out(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size);
    return out;
}

// Rotates left; n must be from 1 to 31, since a shift by 32 is undefined for a 32-bit value. For
// example, 0x80000001 by 1 gives 2 | 1 = 3.
quint32 rotl(quint32 v, int n) { return (v << n) | (v >> (32 - n)); }

// Mixes four words of the state in place. Each statement uses the result of the one before, so the
// order is part of the definition. The additions rely on unsigned wrap-around at 32 bits.
void quarterRound(quint32* s, int a, int b, int c, int d)
{
    s[a] += s[b]; s[d] ^= s[a]; s[d] = rotl(s[d], 16);
    s[c] += s[d]; s[b] ^= s[c]; s[b] = rotl(s[b], 12);
    s[a] += s[b]; s[d] ^= s[a]; s[d] = rotl(s[d], 8);
    s[c] += s[d]; s[b] ^= s[c]; s[b] = rotl(s[b], 7);
}

// HChaCha20 by its definition: the ChaCha20 state of constants, key and the 16-byte nonce,
// twenty rounds, and no final addition; words 0–3 and 12–15 are the output.
QByteArray referenceHChaCha20(const QByteArray& key, const QByteArray& nonce)
{
    // Only words 0 to 3 are set here and the rest start as zero; the two loops below fill 4 to 11
    // from the key and 12 to 15 from the nonce, leaving none unset.
    quint32 s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i)
        s[4 + i] = qFromLittleEndian<quint32>(key.constData() + 4 * i);
    for (int i = 0; i < 4; ++i)
        s[12 + i] = qFromLittleEndian<quint32>(nonce.constData() + 4 * i);
    // Each pass is two rounds, so ten passes make the twenty.
    for (int round = 0; round < 10; ++round) {
        // The first four calls work down the columns of the 4 by 4 state, the next four along its
        // diagonals, such as 0, 5, 10, 15. Without the diagonals the columns would never mix with
        // each other.
        quarterRound(s, 0, 4, 8, 12);
        quarterRound(s, 1, 5, 9, 13);
        quarterRound(s, 2, 6, 10, 14);
        quarterRound(s, 3, 7, 11, 15);
        quarterRound(s, 0, 5, 10, 15);
        quarterRound(s, 1, 6, 11, 12);
        quarterRound(s, 2, 7, 8, 13);
        quarterRound(s, 3, 4, 9, 14);
    }
    QByteArray out(32, '\0');
    for (int i = 0; i < 4; ++i) {
        qToLittleEndian(s[i], out.data() + 4 * i);
        // Words 12 to 15 fill the second half of the output: with i = 1, word 13 goes to bytes 20
        // to 23.
        qToLittleEndian(s[12 + i], out.data() + 16 + 4 * i);
    }
    return out;
}
} // namespace

class TestXChaCha20Poly1305 : public QObject {
    Q_OBJECT
private slots:
    void hChaCha20_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QByteArray counting(32, '\0');
        for (int i = 0; i < 32; ++i)
            counting[i] = char(i);
        QTest::newRow("the draft's vector") << counting << QByteArray::fromHex("000000090000004a0000000031415927");
        QTest::newRow("all zero") << QByteArray(32, '\0') << QByteArray(16, '\0');
        // With every input bit set, the additions carry and wrap from the start, which the
        // all-zero row does not exercise in the key and nonce words.
        QTest::newRow("all ones") << QByteArray(32, '\xff') << QByteArray(16, '\xff');
        for (int i = 0; i < 4; ++i)
            QTest::addRow("random %d", i) << xchachaRandom(32) << xchachaRandom(16);
    }

    void hChaCha20()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QCOMPARE(XChaCha20Poly1305::hChaCha20(key, nonce).toHex(), referenceHChaCha20(key, nonce).toHex());
    }

    // The published output for the draft's key and nonce.
    void hChaCha20MatchesThePublishedVector()
    {
        // The expected output is fixed text here. A mistake made both in the class and in the
        // reference above would pass hChaCha20() but fail this test.
        QByteArray key(32, '\0');
        for (int i = 0; i < 32; ++i)
            key[i] = char(i);
        QCOMPARE(XChaCha20Poly1305::hChaCha20(key, QByteArray::fromHex("000000090000004a0000000031415927")).toHex(),
                 QByteArray("82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc"));
    }

    void tamperingFails_data()
    {
        QTest::addColumn<int>("what"); // 0 nothing, 1 ciphertext, 2 tag, 3 associated data, 4 key, 5 nonce
        QTest::newRow("untouched opens") << 0;
        QTest::newRow("a ciphertext bit") << 1;
        QTest::newRow("a tag bit") << 2;
        QTest::newRow("other associated data") << 3;
        QTest::newRow("another key") << 4;
        QTest::newRow("another nonce's last byte") << 5;
    }

    void tamperingFails()
    {
        QFETCH(int, what);
        // Not const: the switch below changes the key, nonce or associated data after sealing, so
        // open sees something other than what seal used.
        QByteArray key = xchachaRandom(32), nonce = xchachaRandom(24), ad = xchachaRandom(16);
        const QByteArray plaintext = xchachaRandom(16);
        QByteArray sealed = XChaCha20Poly1305::seal(key, nonce, plaintext, ad);
        QCOMPARE(sealed.size(), plaintext.size() + XChaCha20Poly1305::tagSize);
        // Guards against a seal that passes the plaintext through and only adds a tag.
        QVERIFY(sealed.first(16) != plaintext);
        switch (what) {
        case 1: sealed[3] = char(sealed[3] ^ 1); break;
        // The ciphertext is as long as the plaintext, bytes 0 to 15, and the tag follows it, so
        // byte 20 lies in the tag and byte 3 above in the ciphertext.
        case 2: sealed[20] = char(sealed[20] ^ 0x80); break;
        case 3: ad[0] = char(ad[0] ^ 1); break;
        case 4: key[31] = char(key[31] ^ 1); break;
        // Byte 23 is in the last 8 bytes of the nonce, which do not enter HChaCha20. The subkey
        // stays the same and the failure comes from the inner cipher's nonce;
        // theExtendedNoncePartMatters() covers the other part.
        case 5: nonce[23] = char(nonce[23] ^ 1); break;
        default: break;
        }
        const auto opened = XChaCha20Poly1305::open(key, nonce, sealed, ad);
        if (what == 0) {
            QVERIFY(opened.has_value());
            QCOMPARE(*opened, plaintext);
        } else {
            // A failed open gives no value at all, so a caller cannot receive plaintext that was
            // not authenticated.
            QVERIFY(!opened.has_value());
        }
    }

    // The nonce's first 16 bytes choose the subkey: a change there alone must not open.
    void theExtendedNoncePartMatters()
    {
        const QByteArray key = xchachaRandom(32), nonce = xchachaRandom(24);
        const QByteArray sealed = XChaCha20Poly1305::seal(key, nonce, "sixteen byte msg", {});
        QByteArray other = nonce;
        other[0] = char(other[0] ^ 1);
        // Opening with the unchanged nonce first shows that the refusals below come from the nonce
        // and not from a bad seal.
        QVERIFY(XChaCha20Poly1305::open(key, nonce, sealed, {}).has_value());
        QVERIFY(!XChaCha20Poly1305::open(key, other, sealed, {}).has_value());
        // A 12-byte nonce, the length plain ChaCha20-Poly1305 takes, must be refused and not
        // padded or read past its end.
        QVERIFY(!XChaCha20Poly1305::open(key, nonce.first(12), sealed, {}).has_value());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestXChaCha20Poly1305)
#include "tst_xchacha20_poly1305.moc"
