// Every text a view draws from a value (backend data, another user's names, the user's own
// input) is drawn as plain text: a Label or Text bound to anything but a fixed string states
// Text.PlainText, and Qt's own controls, whose built-in labels guess rich text from the content,
// never get such a value unless the view replaces the part that draws it. Checked on the sources
// so that a new screen cannot forget it.
#include "test_program.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Controls whose style draws `text` with an automatic-format label.
const QStringList autoFormatControls{"Button", "RoundButton", "ToolButton", "TabButton", "CheckBox",
                                     "RadioButton", "Switch", "ItemDelegate", "CheckDelegate", "RadioDelegate",
                                     "SwitchDelegate", "SwipeDelegate", "MenuItem", "DelayButton", "ToolTip"};
// Containers whose style draws `title` with an automatic-format label.
const QStringList autoFormatTitles{"Dialog", "GroupBox"};

// The source without comments; strings are kept and their length preserved.
QString withoutComments(const QString& source)
{
    // Comments are overwritten with spaces in a copy rather than cut out, so offsets and line
    // numbers still match the file.
    QString out = source;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (!quote.isNull()) {
            // Skips the escaped character, so that \" does not end the string. Comment marks
            // inside strings, such as the // of a URL, are left alone for the same reason: the
            // quote is still open.
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            quote = c;
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
            while (i < out.size() && out[i] != u'\n')
                out[i++] = u' ';
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
            // Newlines survive inside a block comment, because elementsOf() counts them to report
            // the line of a fault.
            while (i + 1 < out.size() && !(out[i] == u'*' && out[i + 1] == u'/'))
                out[i] = out[i] == u'\n' ? u'\n' : u' ', ++i;
        }
    }
    return out;
}

// The index just past the brace that closes the one opened before `from`, skipping strings.
qsizetype closingBrace(const QString& s, qsizetype from)
{
    // Starts at one because the opening brace lies before `from`. In "a{b}c}d" read from 0 the
    // depth goes 2, 1, 0 and the result is 6, just past the second closing brace.
    int depth = 1;
    QChar quote;
    for (qsizetype i = from; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            quote = c;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i + 1;
        }
    }
    // With no closing brace the element is taken to reach the end of the source.
    return s.size();
}

// The element's own lines: its body with every nested block (child elements, functions,
// multi-line bindings) reduced to "{}".
QString ownLines(const QString& body)
{
    // For example "text: a; Item { x: 1 } width: 2" becomes "text: a; Item {} width: 2", so
    // binding() cannot mistake a child's property for the element's own.
    QString flat;
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (!quote.isNull()) {
            // Strings are copied at the outer level only, and braces inside them never reach the
            // depth count.
            if (depth == 0)
                flat += c;
            if (c == u'\\' && i + 1 < body.size()) {
                if (depth == 0)
                    flat += body[i + 1];
                ++i;
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`')
            quote = c;
        // The depth changes inside the conditions, so every brace outside a string is counted,
        // while only the outermost pair is written. The order of the branches matters: the last
        // one must see the updated depth.
        if (c == u'{' && depth++ == 0)
            flat += u'{';
        else if (c == u'}' && --depth == 0)
            flat += u'}';
        else if (depth == 0)
            flat += c;
    }
    return flat;
}

// The bound expression of `property` among the element's own lines, or null when unbound.
QString binding(const QString& lines, const QString& property)
{
    // The name must follow the start, a newline, a semicolon or a brace, so "text" matches neither
    // "ToolTip.text" nor "textFormat". The value ends at the next semicolon or newline: "text:
    // a.b; width: 3" gives "a.b". Escaping keeps the dot in a name such as "ToolTip.text" literal.
    const QRegularExpression re(QStringLiteral("(?:^|[\\n;{])\\s*%1\\s*:\\s*([^;\\n]*)")
                                    .arg(QRegularExpression::escape(property)));
    const QRegularExpressionMatch m = re.match(lines);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Fixed means that the whole expression is one quoted string, qsTr() around one double-quoted
// string, or a number. The anchors refuse anything added to it: qsTr("Retry") passes, but qsTr("To
// %1").arg(server) does not, since its final text depends on a value.
bool isFixed(const QString& expression)
{
    static const QRegularExpression fixed(
        QStringLiteral(R"(^(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|qsTr\(\s*"(?:[^"\\]|\\.)*"\s*\)|-?\d+(?:\.\d+)?)$)"));
    return fixed.match(expression).hasMatch();
}

// One QML element as the checks see it: type name, line of its header counted from one, and its
// body as reduced by ownLines().
struct Element {
    QString type;
    int line;
    QString lines;
};

QList<Element> elementsOf(const QString& source)
{
    // A capitalised name directly before a brace. The lookbehind keeps a match from starting
    // inside a word, as at "Bar" in "fooBar {".
    static const QRegularExpression header(QStringLiteral(R"((?<![\w.])([A-Z]\w*)\s*\{)"));
    QList<Element> elements;
    // The search goes on after each header, not after the element's closing brace, so nested
    // elements get entries of their own.
    for (auto it = header.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype end = closingBrace(source, m.capturedEnd());
        // The final minus one leaves out the closing brace. For "Label { text: a }" the header
        // ends at 7 and the element at 17, so nine characters are taken: " text: a ".
        elements << Element{m.captured(1), int(source.left(m.capturedStart()).count(u'\n')) + 1,
                            ownLines(source.mid(m.capturedEnd(), end - m.capturedEnd() - 1))};
    }
    return elements;
}

QStringList faultsOf(const QString& path)
{
    QFile file(path);
    // An unreadable file is reported as a fault; an empty list would let the test pass without
    // having checked anything.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    const QString source = withoutComments(QString::fromUtf8(file.readAll()));
    QStringList faults;
    const auto fault = [&](const Element& e, const QString& what) {
        faults << QStringLiteral("line %1, %2: %3").arg(e.line).arg(e.type, what);
    };
    // Searched anywhere in the textFormat expression and on every element type, so a conditional
    // that picks RichText in one branch is caught as well.
    static const QRegularExpression markupFormat(QStringLiteral(R"(\b(RichText|StyledText|MarkdownText|AutoText)\b)"));
    for (const Element& e : elementsOf(source)) {
        const QString text = binding(e.lines, QStringLiteral("text"));
        const bool boundText = !text.isNull() && !isFixed(text);
        if (markupFormat.match(binding(e.lines, QStringLiteral("textFormat"))).hasMatch())
            fault(e, QStringLiteral("draws markup"));
        // Comparing the ending accepts both Text.PlainText and Label.PlainText. An unbound
        // textFormat is null and fails the comparison, so leaving it out is a fault too.
        if ((e.type == u"Label" || e.type == u"Text") && boundText
            && !binding(e.lines, QStringLiteral("textFormat")).endsWith(QStringLiteral(".PlainText")))
            fault(e, QStringLiteral("text bound to \"%1\" without textFormat: Text.PlainText").arg(text));
        // A view that sets contentItem draws the text itself and passes here. A Label or Text
        // placed there is an element of its own in the list and is checked on its own turn.
        if (autoFormatControls.contains(e.type) && boundText && binding(e.lines, QStringLiteral("contentItem")).isNull())
            fault(e, QStringLiteral("text bound to \"%1\" drawn by the style's own label").arg(text));
        const QString title = binding(e.lines, QStringLiteral("title"));
        // The part that draws the title differs by type: a Dialog is excused by its own header, a
        // GroupBox by its own label.
        if (autoFormatTitles.contains(e.type) && !title.isNull() && !isFixed(title)
            && binding(e.lines, e.type == u"Dialog" ? QStringLiteral("header") : QStringLiteral("label")).isNull())
            fault(e, QStringLiteral("title bound to \"%1\" drawn by the style's own label").arg(title));
        // No replacement excuses an attached tool tip: any value that is not fixed is a fault,
        // whatever the element's type.
        const QString tip = binding(e.lines, QStringLiteral("ToolTip.text"));
        if (!tip.isNull() && !isFixed(tip))
            fault(e, QStringLiteral("attached tool tip bound to \"%1\"").arg(tip));
    }
    return faults;
}

} // namespace

class TestQmlPlainText : public QObject {
    Q_OBJECT
private slots:
    void everyViewDrawsValuesAsPlainText_data()
    {
        QTest::addColumn<QString>("path");
        const QString root = QStringLiteral(LUMORA_SOURCE_DIR "/src");
        QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(QDir(root).relativeFilePath(path))) << path;
            ++files;
        }
        // A wrong source directory would produce no rows and so no checks; the count turns that
        // into a failure.
        QVERIFY2(files > 0, "no views found under src/");
    }
    void everyViewDrawsValuesAsPlainText()
    {
        QFETCH(QString, path);
        const QStringList faults = faultsOf(path);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

    // The check itself, on small sources: what it must flag and what it must let pass.
    void checkFlagsBoundTexts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("label bound, no format") << "Label { text: client.name }" << true;
        QTest::newRow("label bound, plain") << "Label {\n text: client.name\n textFormat: Text.PlainText\n}" << false;
        QTest::newRow("label bound, one line with format")
            << "Label { text: client.name; textFormat: Label.PlainText }" << false;
        QTest::newRow("label fixed") << "Label { text: qsTr(\"Retry\") }" << false;
        QTest::newRow("label translated with a value") << "Label { text: qsTr(\"To %1\").arg(server) }" << true;
        // The block is reduced to "{}", which is a binding but not a fixed text, so the label
        // counts as bound.
        QTest::newRow("text bound over lines") << "Text {\n text: {\n return x\n }\n}" << true;
        // The child's textFormat disappears into "{}", so it cannot excuse the parent's bound
        // text.
        QTest::newRow("format in a child only")
            << "Label { text: name\n Label { text: \"x\"; textFormat: Text.PlainText } }" << true;
        QTest::newRow("rich format") << "Text { text: \"a\"; textFormat: Text.RichText }" << true;
        QTest::newRow("button bound") << "Button { text: plan.name }" << true;
        QTest::newRow("button bound, own content")
            << "Button { text: plan.name\n contentItem: Label { text: parent.text; textFormat: Text.PlainText } }" << false;
        QTest::newRow("button fixed") << "Button { text: \"OK\" }" << false;
        QTest::newRow("attached tool tip bound") << "Item { ToolTip.text: server.name }" << true;
        QTest::newRow("dialog title bound") << "Dialog { title: client.name }" << true;
        // Fails if comments are not blanked before the search for elements, as the Label inside
        // would then be found with a bound text.
        QTest::newRow("comment mentions a label") << "Item { // Label { text: x }\n}" << false;
    }
    void checkFlagsBoundTexts()
    {
        QFETCH(QString, source);
        QFETCH(bool, flagged);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(source.toUtf8());
        // faultsOf() opens the file by name through a second QFile, so the buffered bytes must
        // have left this one first.
        file.flush();
        QCOMPARE(!faultsOf(file.fileName()).isEmpty(), flagged);
    }
};

LUMORA_TEST_MAIN(TestQmlPlainText)
#include "tst_qml_plain_text.moc"
