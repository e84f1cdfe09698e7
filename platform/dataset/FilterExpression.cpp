/*
 * Compiles a filter's text into a tree of condition nodes and applies it to a vector of row
 * numbers. TLexer turns the text into tokens, always ending with an End token. TParser builds the
 * tree by recursive descent and resolves each field name against the dataset once, at compile
 * time. Select then narrows the rows node by node. TAnd runs its second condition only over the
 * rows its first kept. TIsNull and TCompare have loops of their own, while TOr and TNot fall back
 * to evaluating each row.
 */
#include "platform/dataset/FilterExpression.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/KeyComparator.h"
#include "platform/sql/DatabaseError.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class TOp { Eq, Ne, Lt, Gt, Le, Ge };

// `c` is a three-way result (-1, 0 or 1) of a stored value against the literal. Each operator is
// reduced to a test of its sign.
bool Holds(TOp op, int c)
{
    switch (op) {
    case TOp::Eq: return c == 0;
    case TOp::Ne: return c != 0;
    case TOp::Lt: return c < 0;
    case TOp::Gt: return c > 0;
    case TOp::Le: return c <= 0;
    case TOp::Ge: return c >= 0;
    }
    return false;
}

struct TToken {
    enum class TKind { End, Name, Number, Text, Op, LParen, RParen } Kind = TKind::End;
    QString Value;
    // Zero-based index into the text; Fail shows it one-based.
    int Position = 0;
};

class TLexer {
public:
    explicit TLexer(const QString& text) : FText(text) {}

    // The final End token sits at the text's length, so the parser always has a token to peek at
    // once the input runs out.
    std::vector<TToken> Tokens()
    {
        std::vector<TToken> tokens;
        int i = 0;
        const int n = int(FText.size());
        while (i < n) {
            const QChar c = FText[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            TToken t;
            t.Position = i;
            if (c == u'(' || c == u')') {
                t.Kind = c == u'(' ? TToken::TKind::LParen : TToken::TKind::RParen;
                ++i;
            } else if (c == u'\'') {
                t.Kind = TToken::TKind::Text;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (FText[i] == u'\'') {
                        if (i + 1 < n && FText[i + 1] == u'\'') {
                            t.Value += u'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    t.Value += FText[i++];
                }
                if (!closed)
                    Fail(t.Position, QStringLiteral("texte sans apostrophe finale"));
            } else if (c.isDigit() || ((c == u'-' || c == u'+') && i + 1 < n && FText[i + 1].isDigit())) {
                t.Kind = TToken::TKind::Number;
                t.Value += c;
                ++i;
                while (i < n && (FText[i].isDigit() || FText[i] == u'.' || FText[i] == u','))
                    t.Value += FText[i++];
            } else if (c == u'=' || c == u'<' || c == u'>') {
                t.Kind = TToken::TKind::Op;
                t.Value += c;
                ++i;
                // A second character is taken when it is =, or > after <, giving <=, >= and <>.
                if (i < n && (FText[i] == u'=' || (c == u'<' && FText[i] == u'>')))
                    t.Value += FText[i++];
            } else if (c == u'[') {
                // A bracketed name may hold spaces and any character other than ].
                t.Kind = TToken::TKind::Name;
                ++i;
                while (i < n && FText[i] != u']')
                    t.Value += FText[i++];
                if (i == n)
                    Fail(t.Position, QStringLiteral("crochet non fermé"));
                ++i;
            } else if (c.isLetter() || c == u'_') {
                // Bare names may contain $ after their first character. The keywords and, or, not,
                // is and null are lexed as names and recognised by the parser.
                t.Kind = TToken::TKind::Name;
                while (i < n && (FText[i].isLetterOrNumber() || FText[i] == u'_' || FText[i] == u'$'))
                    t.Value += FText[i++];
            } else {
                Fail(i, QStringLiteral("caractère « %1 » inattendu").arg(c));
            }
            tokens.push_back(t);
        }
        TToken end;
        end.Position = n;
        tokens.push_back(end);
        return tokens;
    }

    [[noreturn]] void Fail(int position, const QString& why) const
    {
        throw EDatabaseError(QStringLiteral("Filtre incorrect « %1 » : %2 (position %3)").arg(FText, why).arg(position + 1));
    }

private:
    // A reference, so the text must outlive the lexer. Within Compile, the text lives for the
    // whole parse.
    const QString& FText;
};

} // namespace

// By default a node keeps the rows for which Eval holds, one call per row, and erase_if keeps
// their order.
struct TFilterExpression::TNode {
    virtual ~TNode() = default;
    virtual bool Eval(const TRecordStore& store, std::uint32_t row) const = 0;
    virtual void Select(const TRecordStore& store, std::vector<std::uint32_t>& rows) const
    {
        std::erase_if(rows, [&](std::uint32_t row) { return !Eval(store, row); });
    }
};

namespace {

using TNode = TFilterExpression::TNode;

struct TAnd : TNode {
    std::unique_ptr<TNode> A, B;
    // Eval stops at the first false condition.
    bool Eval(const TRecordStore& s, std::uint32_t r) const override { return A->Eval(s, r) && B->Eval(s, r); }
    // B sees only the rows A kept, so every condition narrows the set left by the one before.
    void Select(const TRecordStore& s, std::vector<std::uint32_t>& rows) const override
    {
        A->Select(s, rows);
        B->Select(s, rows);
    }
};
// Has no Select of its own: each row is tested by Eval, both branches in turn.
struct TOr : TNode {
    std::unique_ptr<TNode> A, B;
    bool Eval(const TRecordStore& s, std::uint32_t r) const override { return A->Eval(s, r) || B->Eval(s, r); }
};
struct TNot : TNode {
    std::unique_ptr<TNode> A;
    bool Eval(const TRecordStore& s, std::uint32_t r) const override { return !A->Eval(s, r); }
};
/// Keeps the rows for which `keep` holds, in place, without a call per row.
template <typename TKeep>
void KeepRows(std::vector<std::uint32_t>& rows, TKeep keep)
{
    // `kept` never passes the position being read, so writing rows[kept] cannot overwrite a row
    // not yet read.
    size_t kept = 0;
    for (const std::uint32_t row : rows)
        if (keep(row))
            rows[kept++] = row;
    rows.resize(kept);
}

struct TIsNull : TNode {
    int Column = 0;
    bool Negated = false;
    // With Negated set (is not null), the rows that have a value are kept.
    bool Eval(const TRecordStore& s, std::uint32_t r) const override { return s.IsNull(r, Column) != Negated; }
    void Select(const TRecordStore& s, std::vector<std::uint32_t>& rows) const override
    {
        // Copied into locals so that the per-row lambda reads plain values.
        const int column = Column;
        const bool negated = Negated;
        KeepRows(rows, [&](std::uint32_t r) { return s.IsNull(r, column) != negated; });
    }
};
// a field against a literal, through the comparison indexes and Locate use
struct TCompare : TNode {
    TKeyPart Part;
    TOp Op = TOp::Eq;
    TKeyValue Value;
    bool Eval(const TRecordStore& s, std::uint32_t r) const override
    {
        // A null fails every operator, <> included, so `x <> 5` also drops rows where x is null.
        if (s.IsNull(r, Part.Field))
            return false;
        // equality is exact, text byte for byte
        if (Op == TOp::Eq)
            return TKeyComparator::Matches(s, Part, r, Value, false);
        // Matches is false for a literal that lies between units (AboveInteger), so <> keeps every
        // non-null row in that case.
        if (Op == TOp::Ne)
            return !TKeyComparator::Matches(s, Part, r, Value, false);
        // CompareValue places an AboveInteger literal just above its Integer. For example, with a
        // field of 2 decimals, 1.234 becomes 123 plus AboveInteger, and a row holding 123 (1.23)
        // compares as -1. So `< 1.234` holds for that row and `>= 1.234` does not.
        return Holds(Op, TKeyComparator::CompareValue(s, Part, r, Value));
    }
    void Select(const TRecordStore& s, std::vector<std::uint32_t>& rows) const override
    {
        // integer equality, what the search dialog's boxes ask for, in one pass of the store
        if (Op == TOp::Eq && Part.Type == TKeyType::Integer && !Value.AboveInteger) {
            s.KeepEqual(rows, Part.Field, Value.Integer);
            return;
        }
        KeepRows(rows, [&](std::uint32_t r) { return Eval(s, r); });
    }
};

// Precedence runs from or (lowest) through and to not, and both binary operators group to the
// left. For example, `a=1 or b=2 and c=3` parses as `a=1 or (b=2 and c=3)`.
class TParser {
public:
    TParser(const QString& text, const TClientDataSet& dataSet)
        : FLexer(text), FTokens(FLexer.Tokens()), FDataSet(dataSet)
    {
    }

    std::unique_ptr<TNode> Parse()
    {
        auto root = ParseOr();
        // Tokens left over after a whole expression, as in `a=1 b=2`, are an error.
        if (Peek().Kind != TToken::TKind::End)
            FLexer.Fail(Peek().Position, QStringLiteral("« %1 » inattendu").arg(Peek().Value));
        return root;
    }

private:
    const TToken& Peek() const { return FTokens[FPos]; }
    const TToken& Take() { return FTokens[FPos++]; }
    bool IsKeyword(const char* word) const
    {
        // Keywords are recognised without regard to case.
        return Peek().Kind == TToken::TKind::Name && Peek().Value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    std::unique_ptr<TNode> ParseOr()
    {
        auto left = ParseAnd();
        while (IsKeyword("or")) {
            Take();
            auto node = std::make_unique<TOr>();
            node->A = std::move(left);
            node->B = ParseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<TNode> ParseAnd()
    {
        auto left = ParseNot();
        while (IsKeyword("and")) {
            Take();
            auto node = std::make_unique<TAnd>();
            node->A = std::move(left);
            node->B = ParseNot();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<TNode> ParseNot()
    {
        if (IsKeyword("not")) {
            Take();
            auto node = std::make_unique<TNot>();
            // Recursion lets not be repeated, as in `not not a=1`.
            node->A = ParseNot();
            return node;
        }
        return ParsePrimary();
    }

    std::unique_ptr<TNode> ParsePrimary()
    {
        if (Peek().Kind == TToken::TKind::LParen) {
            Take();
            auto inner = ParseOr();
            if (Peek().Kind != TToken::TKind::RParen)
                FLexer.Fail(Peek().Position, QStringLiteral("parenthèse fermante attendue"));
            Take();
            return inner;
        }
        if (Peek().Kind != TToken::TKind::Name)
            FLexer.Fail(Peek().Position, QStringLiteral("nom de champ attendu"));
        const TToken& name = Take();
        // The node keeps only the field's index, so the compiled expression refers to the
        // dataset's fields as they are at compile time.
        const TField* field = FDataSet.FindField(name.Value);
        if (!field)
            FLexer.Fail(name.Position, QStringLiteral("champ « %1 » introuvable").arg(name.Value));
        if (IsKeyword("is")) {
            Take();
            auto node = std::make_unique<TIsNull>();
            node->Column = field->Index();
            if (IsKeyword("not")) {
                Take();
                node->Negated = true;
            }
            if (!IsKeyword("null"))
                FLexer.Fail(Peek().Position, QStringLiteral("« null » attendu"));
            Take();
            return node;
        }
        if (Peek().Kind != TToken::TKind::Op)
            FLexer.Fail(Peek().Position, QStringLiteral("opérateur attendu après « %1 »").arg(name.Value));
        const QString opText = Take().Value;
        const TOp op = opText == QStringLiteral("=") ? TOp::Eq
            : opText == QStringLiteral("<>")         ? TOp::Ne
            : opText == QStringLiteral("<")          ? TOp::Lt
            : opText == QStringLiteral(">")          ? TOp::Gt
            : opText == QStringLiteral("<=")         ? TOp::Le
                                                     : TOp::Ge;
        // If the operator is the last token, this takes the End token, which is neither Number nor
        // Text, so Fail is raised.
        const TToken& literal = Take();
        if (literal.Kind != TToken::TKind::Number && literal.Kind != TToken::TKind::Text)
            FLexer.Fail(literal.Position, QStringLiteral("valeur attendue après « %1 »").arg(opText));
        return Comparison(*field, op, literal);
    }

    // Converts the literal into the stored form of the field's type, so that nodes compare it
    // directly with stored values.
    std::unique_ptr<TNode> Comparison(const TField& field, TOp op, const TToken& literal)
    {
        const auto fail = [&] {
            FLexer.Fail(literal.Position, QStringLiteral("« %1 » ne convient pas au champ « %2 »").arg(literal.Value, field.FieldName()));
        };
        auto node = std::make_unique<TCompare>();
        // The part is ascending and case-sensitive, so text equality is byte for byte and ordering
        // uses the case-sensitive collation.
        node->Part = {field.Index(), KeyTypeOf(field.DataType()), false, false};
        node->Op = op;
        switch (field.DataType()) {
        case TFieldType::Integer:
        case TFieldType::Largeint:
        case TFieldType::Boolean: {
            bool ok = false;
            // Booleans take an integer literal too: 0 or 1, not a word.
            const qlonglong v = literal.Value.trimmed().toLongLong(&ok);
            if (!ok)
                fail();
            node->Value.Null = false;
            node->Value.Integer = v;
            break;
        }
        case TFieldType::FMTBcd: {
            // compared in units of the field; a literal with more decimals lies between two units
            const QString text = literal.Value.trimmed();
            // The decimals are counted after the separator. For example, "12.345" has its
            // separator at index 2, giving 3 decimals, and the count is capped at TBcd::MaxScale.
            const qsizetype separator = std::max(text.indexOf(u','), text.indexOf(u'.'));
            const int decimals = separator < 0 ? 0 : int(text.size() - separator - 1);
            const auto bcd = TBcd::Parse(text, std::min(decimals, TBcd::MaxScale), 18);
            if (!bcd)
                fail();
            node->Value.Null = false;
            if (bcd->Scale() <= field.Size()) {
                // a literal too large to take the field's decimals lies beyond every value
                const auto exact = bcd->Rescaled(field.Size());
                node->Value.Integer = exact ? exact->Units()
                    : bcd->Units() > 0      ? std::numeric_limits<std::int64_t>::max()
                                            : std::numeric_limits<std::int64_t>::min();
                node->Value.AboveInteger = !exact && bcd->Units() > 0;
            } else {
                std::int64_t divisor = 1;
                // The divisor is 10 raised to the extra decimals. For example, with 2 field
                // decimals and 1.234, 1234 / 10 gives 123, rest 4, and AboveInteger is set. For
                // -1.234, the quotient -123 with rest -4 is moved down to -124, so the literal
                // lies between -124 and -123.
                for (int d = field.Size(); d < bcd->Scale(); ++d)
                    divisor *= 10;
                // floor division: the unit at or below the literal
                std::int64_t units = bcd->Units() / divisor;
                const std::int64_t rest = bcd->Units() % divisor;
                if (rest < 0)
                    --units;
                node->Value.Integer = units;
                node->Value.AboveInteger = rest != 0;
            }
            break;
        }
        default:
            // Other types go through the field's own Coerce and then StoredForm, which is also the
            // path of written values.
            node->Value = StoredForm(field.DataType(), field.Coerce(literal.Value));
            break;
        }
        return node;
    }

    TLexer FLexer;
    std::vector<TToken> FTokens;
    size_t FPos = 0;
    const TClientDataSet& FDataSet;
};

} // namespace

TFilterExpression::~TFilterExpression() = default;

// Any parse error raises EDatabaseError out of Parse, so no partly built expression is returned.
std::unique_ptr<TFilterExpression> TFilterExpression::Compile(const QString& text, const TClientDataSet& dataSet)
{
    std::unique_ptr<TFilterExpression> expression(new TFilterExpression);
    expression->FRoot = TParser(text, dataSet).Parse();
    return expression;
}

void TFilterExpression::Select(const TRecordStore& store, std::vector<std::uint32_t>& rows) const
{
    // Select of the root, which narrows `rows` in place through the whole tree.
    FRoot->Select(store, rows);
}
