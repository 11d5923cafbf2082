#include "JsonReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace korvelsim {
namespace {

using json = nlohmann::json;

// Lines counted from 1; Offsets holds the offset of every line break.
class LineTable {
  public:
    explicit LineTable(std::string_view Text) : Text_(Text) {
        for (std::size_t I = 0; I < Text.size(); ++I)
            if (Text[I] == '\n') Breaks_.push_back(I);
    }
    int LineAt(std::size_t Offset) const {
        return 1 + static_cast<int>(std::lower_bound(Breaks_.begin(), Breaks_.end(), Offset) -
                                    Breaks_.begin());
    }
    // The line of the last token character read when Consumed characters have been read: the
    // parser may have read one character past a number, so step back over white space.
    int LineOfToken(std::size_t Consumed) const {
        std::size_t I = Consumed == 0 ? 0 : Consumed - 1;
        while (I > 0 && I < Text_.size() && std::isspace(static_cast<unsigned char>(Text_[I]))) --I;
        return LineAt(I);
    }

  private:
    std::string_view Text_;
    std::vector<std::size_t> Breaks_;
};

// An input iterator that counts the characters the parser has taken.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* P, std::size_t* Count) : P_(P), Count_(Count) {}
    reference operator*() const { return *P_; }
    CountingIterator& operator++() {
        ++P_;
        ++*Count_;
        return *this;
    }
    bool operator==(const CountingIterator& Other) const { return P_ == Other.P_; }
    bool operator!=(const CountingIterator& Other) const { return P_ != Other.P_; }

  private:
    const char* P_;
    std::size_t* Count_;
};

std::string EscapePointerToken(const std::string& Key) {
    std::string Out;
    for (char C : Key) {
        if (C == '~')
            Out += "~0";
        else if (C == '/')
            Out += "~1";
        else
            Out += C;
    }
    return Out;
}

// Records the line of every value by its JSON pointer.
class LineRecorder {
  public:
    LineRecorder(const LineTable& Table, const std::size_t& Consumed,
                 std::map<std::string, int>& Lines)
        : Table_(Table), Consumed_(Consumed), Lines_(Lines) {}

    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(json::number_integer_t) { return Value(); }
    bool number_unsigned(json::number_unsigned_t) { return Value(); }
    bool number_float(json::number_float_t, const json::string_t&) { return Value(); }
    bool string(json::string_t&) { return Value(); }
    bool binary(json::binary_t&) { return Value(); }
    bool start_object(std::size_t) { return Open(false); }
    bool start_array(std::size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(json::string_t& Key) {
        Frames_.back().Key = Key;
        // A member's line is its key's line, also when its value starts on a later one.
        Lines_[Frames_.back().Pointer + "/" + EscapePointerToken(Key)] =
            Table_.LineOfToken(Consumed_);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    struct Frame {
        std::string Pointer;
        bool IsArray;
        std::size_t Next = 0;
        std::string Key;
    };

    std::string NextPointer() {
        if (Frames_.empty()) return "";
        auto& F = Frames_.back();
        if (F.IsArray) return F.Pointer + "/" + std::to_string(F.Next++);
        return F.Pointer + "/" + EscapePointerToken(F.Key);
    }
    bool Value() {
        const std::string P = NextPointer();
        Lines_.try_emplace(P, Table_.LineOfToken(Consumed_));
        return true;
    }
    bool Open(bool IsArray) {
        const std::string P = NextPointer();
        Lines_.try_emplace(P, Table_.LineOfToken(Consumed_));
        Frames_.push_back({P, IsArray, 0, {}});
        return true;
    }
    bool Close() {
        Frames_.pop_back();
        return true;
    }

    const LineTable& Table_;
    const std::size_t& Consumed_;
    std::map<std::string, int>& Lines_;
    std::vector<Frame> Frames_;
};

std::string TypeName(const json& V) {
    return V.type_name();
}

}  // namespace

JsonDocument::JsonDocument(std::string_view Text) {
    const LineTable Table(Text);
    try {
        Root_ = json::parse(Text.begin(), Text.end());
    } catch (const json::parse_error& E) {
        // The library's text reads "[json.exception.parse_error.101] parse error at line 3,
        // column 5: syntax error ..."; keep only what follows the position.
        std::string What = E.what();
        auto At = What.find("column");
        At = At == std::string::npos ? At : What.find(": ", At);
        std::string Detail = At == std::string::npos ? What : What.substr(At + 2);
        throw JsonSyntaxError{Table.LineAt(E.byte == 0 ? 0 : E.byte - 1),
                              "invalid JSON: " + Detail};
    }
    std::size_t Consumed = 0;
    LineRecorder Recorder(Table, Consumed, Lines_);
    json::sax_parse(CountingIterator(Text.data(), &Consumed),
                    CountingIterator(Text.data() + Text.size(), &Consumed), &Recorder);
}

int JsonDocument::LineOf(std::string Pointer) const {
    for (;;) {
        auto It = Lines_.find(Pointer);
        if (It != Lines_.end()) return It->second;
        auto Slash = Pointer.rfind('/');
        if (Slash == std::string::npos) return 0;
        Pointer.erase(Slash);
    }
}

void JsonNode::Fail(const std::string& Text) const {
    throw JsonProblem{Pointer_, Text};
}

void JsonNode::ExpectObject(std::initializer_list<std::string_view> Allowed) const {
    if (!Value_->is_object()) Fail("expected an object, found " + TypeName(*Value_));
    for (const auto& [Key, Unused] : Value_->items()) {
        (void)Unused;
        if (std::find(Allowed.begin(), Allowed.end(), Key) == Allowed.end())
            throw JsonProblem{Pointer_ + "/" + EscapePointerToken(Key),
                              "unknown key \"" + Key + "\""};
    }
}

JsonNode JsonNode::Member(const std::string& Key) const {
    if (!Value_->contains(Key)) Fail("missing key \"" + Key + "\"");
    return JsonNode(Value_->at(Key), Pointer_ + "/" + EscapePointerToken(Key));
}

std::size_t JsonNode::ArraySize() const {
    if (!Value_->is_array()) Fail("expected an array, found " + TypeName(*Value_));
    return Value_->size();
}

JsonNode JsonNode::Element(std::size_t I) const {
    return JsonNode(Value_->at(I), Pointer_ + "/" + std::to_string(I));
}

std::uint64_t JsonNode::UInt(std::uint64_t Min, std::uint64_t Max) const {
    const auto Range = " (" + std::to_string(Min) + ".." + std::to_string(Max) + ")";
    if (Value_->is_number_unsigned()) {
        const auto V = Value_->get<std::uint64_t>();
        if (V < Min || V > Max) Fail("value " + std::to_string(V) + " out of range" + Range);
        return V;
    }
    if (Value_->is_number_integer()) Fail("value " + Value_->dump() + " out of range" + Range);
    Fail("expected a whole number" + Range + ", found " + TypeName(*Value_));
}

std::int64_t JsonNode::Int(std::int64_t Min, std::int64_t Max) const {
    const auto Range = " (" + std::to_string(Min) + ".." + std::to_string(Max) + ")";
    if (Value_->is_number_integer() && !Value_->is_number_unsigned()) {
        const auto V = Value_->get<std::int64_t>();
        if (V < Min || V > Max) Fail("value " + std::to_string(V) + " out of range" + Range);
        return V;
    }
    if (Value_->is_number_unsigned()) {
        const auto V = Value_->get<std::uint64_t>();
        if (Max < 0 || V > static_cast<std::uint64_t>(Max))
            Fail("value " + std::to_string(V) + " out of range" + Range);
        const auto S = static_cast<std::int64_t>(V);
        if (S < Min) Fail("value " + std::to_string(V) + " out of range" + Range);
        return S;
    }
    Fail("expected a whole number" + Range + ", found " + TypeName(*Value_));
}

double JsonNode::Real(double Min, double Max) const {
    if (!Value_->is_number()) Fail("expected a number, found " + TypeName(*Value_));
    const double V = Value_->get<double>();
    if (!std::isfinite(V) || V < Min || V > Max)
        Fail("value " + Value_->dump() + " out of range (" + json(Min).dump() + ".." +
             json(Max).dump() + ")");
    return V;
}

bool JsonNode::Bool() const {
    if (!Value_->is_boolean()) Fail("expected true or false, found " + TypeName(*Value_));
    return Value_->get<bool>();
}

std::string JsonNode::String() const {
    if (!Value_->is_string()) Fail("expected a string, found " + TypeName(*Value_));
    return Value_->get<std::string>();
}

std::size_t JsonNode::Choice(std::initializer_list<std::string_view> Choices) const {
    std::string List;
    for (auto C : Choices) List += (List.empty() ? "\"" : ", \"") + std::string(C) + "\"";
    if (!Value_->is_string()) Fail("expected one of " + List + ", found " + TypeName(*Value_));
    const auto S = Value_->get<std::string>();
    auto It = std::find(Choices.begin(), Choices.end(), S);
    if (It == Choices.end()) Fail("\"" + S + "\" is not one of " + List);
    return static_cast<std::size_t>(It - Choices.begin());
}

std::uint32_t JsonNode::Kluid() const {
    std::uint64_t V = 0;
    if (Value_->is_number()) {
        V = UInt(1, 0xFFFFFFFFull);
    } else if (Value_->is_string()) {
        const auto S = Value_->get<std::string>();
        const auto Bad = [&] {
            Fail("\"" + S + "\" is no KLUID (a number, \"0x\" and 8 hex digits, or \"ccc-mmm-s\")");
        };
        unsigned Class = 0, Model = 0, Serial = 0;
        char Tail = 0;
        if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
            if (S.size() > 10) Bad();
            for (std::size_t I = 2; I < S.size(); ++I) {
                if (!std::isxdigit(static_cast<unsigned char>(S[I]))) Bad();
            }
            V = std::stoull(S.substr(2), nullptr, 16);
        } else if (std::sscanf(S.c_str(), "%u-%u-%u%c", &Class, &Model, &Serial, &Tail) == 3) {
            if (Class > 255 || Model > 255 || Serial > 65535)
                Fail("KLUID \"" + S + "\" out of range (class and model 0..255, serial 0..65535)");
            V = (std::uint64_t{Class} << 24) | (std::uint64_t{Model} << 16) | Serial;
        } else {
            Bad();
        }
        if (V == 0) Fail("KLUID 0 is not a device");
    } else {
        Fail("expected a KLUID, found " + TypeName(*Value_));
    }
    return static_cast<std::uint32_t>(V);
}

std::uint64_t JsonNode::UInt(const std::string& Key, std::uint64_t Min, std::uint64_t Max,
                             std::uint64_t Default) const {
    return Has(Key) ? Member(Key).UInt(Min, Max) : Default;
}

double JsonNode::Real(const std::string& Key, double Min, double Max, double Default) const {
    return Has(Key) ? Member(Key).Real(Min, Max) : Default;
}

bool JsonNode::Bool(const std::string& Key, bool Default) const {
    return Has(Key) ? Member(Key).Bool() : Default;
}

}  // namespace korvelsim
