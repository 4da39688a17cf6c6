#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "aboutry/RtfReader.h"

namespace {

// The formatting expected of the first character of the text `at`.
struct Expect {
  Expect(QString at_ = {}, bool bold_ = false, bool italic_ = false, bool underline_ = false, double points_ = 0,
         QString color_ = {}, Qt::Alignment alignment_ = Qt::AlignLeft)
      : at(std::move(at_)),
        bold(bold_),
        italic(italic_),
        underline(underline_),
        points(points_),
        color(std::move(color_)),
        alignment(alignment_) {}

  QString at;
  bool bold;
  bool italic;
  bool underline;
  double points;  // 0: no size of its own
  QString color;  // empty: no colour of its own
  Qt::Alignment alignment;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Expect>)

class RtfReaderTest : public QObject {
  Q_OBJECT

 private slots:
  void readsTextAndFormatting_data();
  void readsTextAndFormatting();
  void refusesWhatItCannotRead_data();
  void refusesWhatItCannotRead();
  void replacesNothingAroundTheCursor();
};

void RtfReaderTest::readsTextAndFormatting_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QString>("text");  // the document's raw text: U+2029 between paragraphs
  QTest::addColumn<QList<Expect>>("expected");

  QTest::newRow("plain text") << QByteArray(R"({\rtf1\ansi Hello, world})") << u"Hello, world"_qs
                              << QList<Expect>{{"Hello"}};
  QTest::newRow("bold, italic, underline and their ends")
      << QByteArray(R"({\rtf1 a\b b\b0 c\i d\i0 e\ul f\ulnone g\ul h\ul0 i})") << u"abcdefghi"_qs
      << QList<Expect>{{"a"}, {"b", true},
                       {"c"}, {"d", false, true},
                       {"e"}, {"f", false, false, true},
                       {"g"}, {"h", false, false, true},
                       {"i"}};
  QTest::newRow("a group's formatting ends with the group")
      << QByteArray(R"({\rtf1 {\b x{\i y}z}w})") << u"xyzw"_qs
      << QList<Expect>{{"x", true}, {"y", true, true}, {"z", true}, {"w"}};
  QTest::newRow("plain resets the characters") << QByteArray(R"({\rtf1\b\i\ul\fs40 a\plain b})") << u"ab"_qs
                                               << QList<Expect>{{"a", true, true, true, 20}, {"b"}};
  QTest::newRow("font sizes in half points")
      << QByteArray(R"({\rtf1\fs32 big\fs19 small})") << u"bigsmall"_qs
      << QList<Expect>{{"big", false, false, false, 16}, {"small", false, false, false, 9.5}};
  QTest::newRow("colour table")
      << QByteArray(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 r\cf2 b\cf0 n\cf9 x})")
      << u"rbnx"_qs
      << QList<Expect>{
             {"r", false, false, false, 0, "#ff0000"}, {"b", false, false, false, 0, "#0000ff"}, {"n"}, {"x"}};
  QTest::newRow("paragraphs, lines and tabs")
      << QByteArray(R"({\rtf1 a\par b\line c\tab d})") << u"a\u2029b\u2028c\td"_qs << QList<Expect>{};
  QTest::newRow("a backslash before a line break ends the paragraph")
      << QByteArray("{\\rtf1 a\\\nb}") << u"a\u2029b"_qs << QList<Expect>{};
  QTest::newRow("paragraph alignment") << QByteArray(R"({\rtf1\qc centred\par\pard left\par\qr right})")
                                       << u"centred\u2029left\u2029right"_qs
                                       << QList<Expect>{{"centred", false, false, false, 0, {}, Qt::AlignHCenter},
                                                        {"left"},
                                                        {"right", false, false, false, 0, {}, Qt::AlignRight}};
  QTest::newRow("hex escapes in Windows-1252 and escaped symbols")
      << QByteArray(R"({\rtf1 caf\'e9 \'93q\'94 \\ \{ \} a\~b\emdash c})") << u"café “q” \\ { } a\u00a0b—c"_qs
      << QList<Expect>{};
  QTest::newRow("unicode escapes skip their fallback")
      << QByteArray(R"({\rtf1 \u8364? x\uc2\u8212--y \u-10179??\u-8704??!})") << u"€ x—y 😀!"_qs << QList<Expect>{};
  QTest::newRow("a hex escape as the fallback")
      << QByteArray(R"({\rtf1\uc1 \u233\'e9 !})") << u"é !"_qs << QList<Expect>{};
  QTest::newRow("destinations are skipped")
      << QByteArray(R"({\rtf1{\fonttbl{\f0\fswiss Helvetica;}}{\stylesheet{\s0 Normal;}})"
                    R"({\info{\title T}{\author A}}{\*\generator G;}{\*\unknown u}kept})")
      << u"kept"_qs << QList<Expect>{};
  QTest::newRow("line breaks in the file and delimiters of control words")
      << QByteArray("{\\rtf1 one\r\ntwo\\fs24three\\b  four}") << u"onetwothree four"_qs
      << QList<Expect>{{"three", false, false, false, 12}, {" four", true, false, false, 12}};
}

void RtfReaderTest::readsTextAndFormatting() {
  QFETCH(QByteArray, rtf);
  QFETCH(QString, text);
  QFETCH(QList<Expect>, expected);

  QTextDocument document;
  QTextCursor cursor(&document);
  QVERIFY(obrelle::insertRtf(cursor, rtf));
  QCOMPARE(document.toRawText(), text);

  for (const Expect& e : expected) {
    const int at = static_cast<int>(document.toRawText().indexOf(e.at));
    QVERIFY2(at >= 0, qPrintable(e.at));
    QTextCursor probe(&document);
    probe.setPosition(at + 1);
    const QTextCharFormat format = probe.charFormat();
    const QByteArray where = e.at.toUtf8();
    QVERIFY2((format.fontWeight() == QFont::Bold) == e.bold, where);
    QVERIFY2(format.fontItalic() == e.italic, where);
    QVERIFY2(format.fontUnderline() == e.underline, where);
    QVERIFY2(format.hasProperty(QTextFormat::FontPointSize) == (e.points > 0), where);
    if (e.points > 0) QCOMPARE(format.fontPointSize(), e.points);
    QVERIFY2(format.hasProperty(QTextFormat::ForegroundBrush) == !e.color.isEmpty(), where);
    if (!e.color.isEmpty()) QCOMPARE(format.foreground().color().name(), e.color);
    QCOMPARE(document.findBlock(at).blockFormat().alignment() & Qt::AlignHorizontal_Mask, e.alignment);
  }
}

void RtfReaderTest::refusesWhatItCannotRead_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("plain text") << QByteArray("Thanks to everyone");
  QTest::newRow("text before the header") << QByteArray(" {\\rtf1 a}");
  QTest::newRow("a group never closed") << QByteArray("{\\rtf1 {\\b bold} and more");
  QTest::newRow("cut inside an escape") << QByteArray("{\\rtf1 caf\\'e");
  QTest::newRow("cut after a backslash") << QByteArray("{\\rtf1 a\\");
  QTest::newRow("groups nested past any credits file") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{');
}

void RtfReaderTest::refusesWhatItCannotRead() {
  QFETCH(QByteArray, rtf);
  QTextDocument document(u"before"_qs);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  QVERIFY(!obrelle::insertRtf(cursor, rtf));
  QCOMPARE(document.toRawText(), u"before"_qs);
}

void RtfReaderTest::replacesNothingAroundTheCursor() {
  QTextDocument document(u"[]"_qs);
  QTextCursor cursor(&document);
  cursor.setPosition(1);
  QVERIFY(obrelle::insertRtf(cursor, R"({\rtf1 a\par b})"));
  QCOMPARE(document.toRawText(), u"[a\u2029b]"_qs);
}

QTEST_MAIN(RtfReaderTest)
#include "RtfReaderTest.moc"
