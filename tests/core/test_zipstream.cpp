// The binary Guide container: record layout, CRCs, cipher, round trips and damaged archives.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <ostream>

#include "core/crc.h"
#include "core/cryptor.h"
#include "core/zipstream.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

uint16_t U16(const QByteArray& b, qsizetype pos)
{
    return uint16_t(uint8_t(b[pos]) | uint8_t(b[pos + 1]) << 8);
}

uint32_t U32(const QByteArray& b, qsizetype pos)
{
    return uint32_t(U16(b, pos)) | uint32_t(U16(b, pos + 2)) << 16;
}

void Set32(QByteArray& b, qsizetype pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char(v >> (8 * i));
}

constexpr uint32_t Key = 0x5EC12E7Eu, OtherKey = 0x0BADF00Du;

const QByteArray SampleText = "@TITLE Sample\r\n@NODE MAIN\r\nHello, @{b}world@{ub}!\r\n@NODE NEXT\r\nSecond page\r\n";

} // namespace

TEST(Crc, CheckValues)
{
    EXPECT_EQ(CRC32("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(CRC32(QString("123456789")), 0x340BC6D9u);
    EXPECT_EQ(ZipCRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32("", 0), 0xFFFFFFFFu);
    // The text form runs over UTF-8.
    EXPECT_EQ(CRC32(QString::fromUtf8("\xC2\xA9")), CRC32("\xC2\xA9", 2));
    // Continuing a ZIP CRC over a second piece equals one pass over both.
    EXPECT_EQ(ZipCRC32("6789", 4, ZipCRC32("12345", 5)), 0xCBF43926u);
}

TEST(Cryptor, BulkAndByteFormsAgree)
{
    QByteArray data;
    for (int i = 0; i < 1000; ++i)
        data.append(char(i * 7));
    TCryptor a, b;
    a.InitKeys("0BADF00D");
    b.InitKeys("0BADF00D");
    QByteArray bulk = data;
    a.Encrypt(bulk.data(), size_t(bulk.size()));
    QByteArray single = data;
    for (char& c : single) {
        uint8_t v = uint8_t(c);
        b.EncryptByte(v);
        c = char(v);
    }
    EXPECT_EQ(bulk, single);
    EXPECT_NE(bulk, data);
    TCryptor c;
    c.InitKeys("0BADF00D");
    c.Decrypt(bulk.data(), size_t(bulk.size()));
    EXPECT_EQ(bulk, data);
}

TEST(ArchivePassword, DerivedFromUpperCasedNameAndKey)
{
    const uint32_t expected = CRC32(QString("MANUAL.GDZ")) ^ Key;
    EXPECT_EQ(ArchivePassword("Manual.gdz", Key), QByteArray::number(expected, 16).toUpper().rightJustified(8, '0'));
    EXPECT_EQ(ArchivePassword("manual.gdz", Key), ArchivePassword("MANUAL.GDZ", Key));
    EXPECT_NE(ArchivePassword("manual.gdz", Key), ArchivePassword("manual.gde", Key));
    EXPECT_NE(ArchivePassword("manual.gdz", Key), ArchivePassword("manual.gdz", OtherKey));
    // Always eight digits: about one name in sixteen has a leading zero.
    int leadingZeros = 0;
    for (int i = 0; i < 200; ++i) {
        const QByteArray p = ArchivePassword(QString("N%1.gdz").arg(i), Key);
        EXPECT_EQ(p.size(), 8);
        EXPECT_EQ(p, p.toUpper());
        leadingZeros += p.startsWith('0');
    }
    EXPECT_GT(leadingZeros, 0);
}

TEST(GuideKey, EightHexDigits)
{
    EXPECT_EQ(ParseGuideKey("1234ABCD"), 0x1234ABCDu);
    EXPECT_EQ(ParseGuideKey("00c0ffee"), 0x00C0FFEEu);
    for (const QString bad : {"", "1234ABC", "1234ABCDE", "1234ABCG", " 234ABCD", "0x1234AB", "5A584E6578744775696465"})
        EXPECT_EQ(ParseGuideKey(bad), std::nullopt) << bad.toStdString();
}

TEST(GuideKey, ArchivesOfEarlierBuildsOpenWithTheDefault)
{
    // Earlier builds took the key as a text and used its CRC; the default is the number "ZXNextGuide" gave them.
    if (TB_GUIDE_KEY != 0xA8B8B5F2u)
        GTEST_SKIP() << "built with another GuideKey";
    EXPECT_EQ(TB_GUIDE_KEY, CRC32(QString("ZXNextGuide")));
    QFile packed(QString(TB_TEST_DATA) + "/core/Packed.gdz");
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(UnzipStream(packed.readAll(), "Packed.gdz").contains("@TITLE Packed by an earlier build\r\n"));
}

TEST(ArchiveEntryName, DropsFolderAndLastExtension)
{
    EXPECT_EQ(ArchiveEntryName("Manual.gdz"), "Manual");
    EXPECT_EQ(ArchiveEntryName("my.guide.gdz"), "my.guide");
    EXPECT_EQ(ArchiveEntryName("/some/dir/Help.GDZ"), "Help");
    EXPECT_EQ(ArchiveEntryName("noext"), "noext");
}

TEST(ZipStream, RecordLayout)
{
    const QByteArray a = ZipStream(SampleText, "my.guide.gdz", Key);
    const QByteArray entry = "my.guide";
    const int n = int(entry.size());
    const uint32_t crc = ZipCRC32(SampleText.constData(), size_t(SampleText.size()));

    // Local header.
    EXPECT_EQ(U32(a, 0), 0x04034B50u);
    EXPECT_EQ(U16(a, 4), 20);
    EXPECT_EQ(U16(a, 6), 0x0801);
    EXPECT_EQ(U16(a, 8), 8);
    EXPECT_EQ(U32(a, 14), crc);
    const uint32_t compressed = U32(a, 18);
    EXPECT_GT(compressed, 12u);
    EXPECT_EQ(U32(a, 22), uint32_t(SampleText.size()));
    EXPECT_EQ(U16(a, 26), n);
    EXPECT_EQ(U16(a, 28), 0);
    EXPECT_EQ(a.mid(30, n), entry);

    // Central directory header, right after the data.
    const qsizetype c = 30 + n + compressed;
    EXPECT_EQ(U32(a, c), 0x02014B50u);
    EXPECT_EQ(U16(a, c + 4), 20);
    EXPECT_EQ(U16(a, c + 6), 20);
    EXPECT_EQ(a.mid(c + 8, 18), a.mid(6, 18)); // flags, method, time, date, CRC and sizes as in the local header
    EXPECT_EQ(U16(a, c + 28), n);
    EXPECT_EQ(a.mid(c + 30, 16), QByteArray(16, '\0')); // extra, comment, disk, attributes, local header offset 0
    EXPECT_EQ(a.mid(c + 46, n), entry);

    // End record with the comment, and nothing after it.
    const qsizetype e = c + 46 + n;
    EXPECT_EQ(U32(a, e), 0x06054B50u);
    EXPECT_EQ(U16(a, e + 4), 0);
    EXPECT_EQ(U16(a, e + 6), 0);
    EXPECT_EQ(U16(a, e + 8), 1);
    EXPECT_EQ(U16(a, e + 10), 1);
    EXPECT_EQ(U32(a, e + 12), uint32_t(46 + n));
    EXPECT_EQ(U32(a, e + 16), uint32_t(c));
    EXPECT_EQ(U16(a, e + 20), 29);
    EXPECT_EQ(a.mid(e + 22), "Binary ZX Spectrum Next Guide");
    EXPECT_EQ(a.size(), e + 22 + 29);

    // The deciphered encryption header ends with the CRC's top byte.
    TCryptor cryptor;
    cryptor.InitKeys(ArchivePassword("my.guide.gdz", Key));
    QByteArray header = a.mid(30 + n, 12);
    cryptor.Decrypt(header.data(), 12);
    EXPECT_EQ(uint8_t(header[11]), uint8_t(crc >> 24));
}

TEST(ZipStream, RoundTrips)
{
    QByteArray big;
    for (int i = 0; i < 50000; ++i)
        big += "@NODE N" + QByteArray::number(i) + "\r\nline " + QByteArray::number(i * 31) + "\r\n";
    const QByteArray bom = "\xEF\xBB\xBF@TITLE x\r\n";
    for (const QByteArray& text : {SampleText, QByteArray(), bom, big}) {
        const QByteArray a = ZipStream(text, "Manual.gdz", Key);
        EXPECT_EQ(UnzipStream(a, "Manual.gdz", Key), text);
        // Names compare without regard to case, and the password is made from the upper-cased name.
        EXPECT_EQ(UnzipStream(a, "MANUAL.GDZ", Key), text);
    }
    // Packing twice differs (random header bytes) but unpacks the same.
    const QByteArray a1 = ZipStream(SampleText, "A.gdz"), a2 = ZipStream(SampleText, "A.gdz");
    EXPECT_NE(a1, a2);
    EXPECT_EQ(UnzipStream(a1, "A.gdz"), UnzipStream(a2, "A.gdz"));
}

TEST(UnzipStream, CommentIsNeverChecked)
{
    const QByteArray a = ZipStream(SampleText, "A.gdz", Key);
    const qsizetype commentStart = a.size() - 29;
    QByteArray none = a.left(commentStart);
    none[commentStart - 2] = 0;
    none[commentStart - 1] = 0;
    QByteArray other = a.left(commentStart) + "Something else entirely......";
    QByteArray cut = a.left(commentStart + 5);
    for (const QByteArray& variant : {none, other, cut})
        EXPECT_EQ(UnzipStream(variant, "A.gdz", Key), SampleText);
}

TEST(UnzipStream, FailuresAreClearErrors)
{
    // A fixed seed fixes the random header bytes, so what the other key and extension meet at the check byte is
    // the same on every run.
    QRandomGenerator seeded(1);
    const QByteArray good = ZipStream(SampleText, "A.gdz", Key, &seeded);
    const qsizetype dataStart = 30 + 1;
    const uint32_t compressed = U32(good, 18);
    const qsizetype central = dataStart + compressed;
    const qsizetype end = central + 46 + 1;

    struct Case {
        const char* what;
        std::function<QByteArray()> archive;
        QString name;
        uint32_t key;
        QString message; // empty: any EZipException will do
    };
    auto patched = [&](qsizetype pos, uint32_t v) {
        return [=] {
            QByteArray b = good;
            Set32(b, pos, v);
            return b;
        };
    };
    const Case cases[] = {
        {"empty input", [] { return QByteArray(); }, "A.gdz", Key, "Error reading zip file"},
        {"random bytes", [] { return QByteArray(5000, '\x5A'); }, "A.gdz", Key, "Error reading zip file"},
        {"other key", [&] { return good; }, "A.gdz", OtherKey, "invalid password"},
        {"renamed file", [&] { return good; }, "B.gdz", Key,
         "The specified file was not found. The archive's entry \"A\" does not match its file name \"B.gdz\": the file "
         "was renamed after packing, or packed under another name."},
        {"other extension", [&] { return good; }, "A.gde", Key, "invalid password"},
        {"central signature", patched(central, 0x12345678), "A.gdz", Key, "Invalid Zip Central Header signature"},
        {"local signature", patched(0, 0x12345678), "A.gdz", Key, "Invalid Zip Local Header signature"},
        {"truncated in the data", [&] { return good.left(dataStart + 20); }, "A.gdz", Key, "Error reading zip file"},
        {"truncated central directory", [&] { return good.left(central + 10) + good.mid(end); }, "A.gdz", Key, ""},
        {"central offset past the end", patched(end + 16, 0x7FFFFFF0), "A.gdz", Key, "Error reading zip file"},
        {"claims 4 GiB",
         [&] {
             QByteArray b = good;
             Set32(b, 22, 0xFFFFFFF0);
             Set32(b, central + 24, 0xFFFFFFF0);
             return b;
         },
         "A.gdz", Key, ""},
        {"claims one byte more", patched(22, uint32_t(SampleText.size() + 1)), "A.gdz", Key, ""},
        {"claims one byte less", patched(22, uint32_t(SampleText.size() - 1)), "A.gdz", Key, ""},
        {"compressed size beyond the end", patched(18, 0x7FFFFFFF), "A.gdz", Key, "Error reading zip file"},
        {"compressed size below the header", patched(18, 5), "A.gdz", Key, "invalid password"},
        {"damaged data",
         [&] {
             QByteArray b = good;
             b[dataStart + 14] = char(b[dataStart + 14] ^ 0x55);
             return b;
         },
         "A.gdz", Key, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            UnzipStream(c.archive(), c.name, c.key);
            ADD_FAILURE() << "no error";
        } catch (const EZipException& e) {
            if (!c.message.isEmpty())
                EXPECT_EQ(e.message(), c.message);
            else
                EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // The invalid-password error is its own kind.
    EXPECT_THROW(UnzipStream(good, "A.gdz", OtherKey), EZipInvalidPassword);
}

TEST(UnzipStream, EveryWrongKeyFails)
{
    // One wrong key in 256 passes the check byte; it must still fail, later, at inflating or at the CRC. With the
    // seed fixed, the keys below meet both outcomes on every run.
    QRandomGenerator seeded(7);
    const QByteArray good = ZipStream(SampleText, "A.gdz", Key, &seeded);
    int checkBytePassed = 0;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t key = Key ^ (uint32_t(i + 1) * 0x9E3779B9u);
        try {
            UnzipStream(good, "A.gdz", key);
            ADD_FAILURE() << "opened with " << std::hex << key;
        } catch (const EZipInvalidPassword&) {
        } catch (const EZipException& e) {
            ++checkBytePassed;
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_GT(checkBytePassed, 0);
}
