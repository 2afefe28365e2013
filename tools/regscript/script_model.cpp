/*
 * Reads expanded script text by recursive descent and builds a ScriptModel from it. Read takes the
 * root blocks, WalkBlock the entries of a block and Entry one key or value, going back to
 * WalkBlock for a nested block. They share the current token as a lookahead of one: Entry starts
 * on its first word and ends with the word behind it already read. A fault is stored once in the
 * model, and the false that comes with it unwinds the whole walk.
 */
#include "tools/regscript/script_model.h"

#include "registrar/reg_script_parser.h"
#include "registrar/script_tokens.h"

namespace {

bool IsExactly(const std::string& token, const char* text)
{
    // Compares the whole token, unlike the tests of token[0]: "{x" passes for the opening of a
    // root block but not for that of a key's block.
    return token == text;
}

class ModelReader {
public:
    // Keeps pointers into text, so the string must outlive the reader and stay unchanged.
    ModelReader(const std::string& text, BOOL registering)
        : start(text.c_str()), current(text.c_str()), registering(registering)
    {
    }

    ScriptModel Read()
    {
        // Empty text never enters the loop and gives a model without a fault; text of blanks alone
        // enters it and fails in Next.
        while (*current != '\0' && Ok()) {
            if (!Next(TokenRole::RootName))
                break;
            const std::string root = token;
            if (LookupRootKey(token.c_str()) == nullptr) {
                Fail(TextFault::UnknownRoot);
                break;
            }
            if (!Next(TokenRole::BlockOpening))
                break;
            if (token[0] != '{') {
                Fail(TextFault::NoRootBlock);
                break;
            }
            if (!WalkBlock(root, 1))
                break;
            // WalkBlock stops on the "}" without reading on, so the offset is directly behind it.
            model.rootBlockEnds.push_back(Offset());
            ++rootBlock;
            // Without this, blanks at the end of the text would start another round and be
            // reported as an unreadable token.
            SkipBlanks(current);
        }
        if (Ok())
            model.faultToken = model.tokens.size();
        return model;
    }

private:
    bool Ok() const { return model.fault == TextFault::None; }
    size_t Offset() const { return static_cast<size_t>(current - start); }

    // The role is the caller's expectation, which Retag corrects once the word is known. On
    // failure no token is added, and the fault lies where the unreadable token starts.
    bool Next(TokenRole role)
    {
        SkipBlanks(current);
        const size_t at = Offset();
        char buffer[kTokenBufferSize];
        if (FAILED(ReadToken(current, buffer))) {
            model.fault = TextFault::UnreadableToken;
            model.faultOffset = at;
            model.faultToken = model.tokens.size();
            return false;
        }
        token = buffer;
        model.tokens.push_back({at, Offset(), token, role, 0});
        return true;
    }

    void Retag(TokenRole role) { model.tokens.back().role = role; }

    // Blames the last token read, so at least one must have been read. Returns false so that
    // callers can return its result directly.
    bool Fail(TextFault fault)
    {
        model.fault = fault;
        model.faultToken = model.tokens.size() - 1;
        model.faultOffset = model.tokens.back().start;
        return false;
    }

    void Name(bool isValue, const std::string& path, const std::string& valueName, bool noRemove,
              bool treeRemoval)
    {
        model.entries.push_back({isValue, path, valueName, noRemove, treeRemoval, rootBlock});
    }

    // Called with "{" just read; ends with "}" as the current token. A root block has depth 1, and
    // the depth test also bounds the recursion.
    bool WalkBlock(const std::string& path, int depth)
    {
        if (depth > kDeepestBlock)
            return Fail(TextFault::TooDeep);
        if (!Next(TokenRole::KeyName))
            return false;
        while (token[0] != '}') {
            if (!Entry(path, depth))
                return false;
        }
        Retag(TokenRole::BlockClosing);
        return true;
    }

    // Reads an assignment's type letter and text; with check set, refuses an unknown letter.
    bool Assignment(bool check)
    {
        if (!Next(TokenRole::TypeLetter))
            return false;
        const std::string letter = token;
        VARTYPE type = VT_EMPTY;
        if (check && !LookupValueType(letter.c_str(), &type))
            return Fail(TextFault::UnknownType);
        if (!Next(TokenRole::ValueText))
            return false;
        // Must come before the next read, while the value text is still the last token. An
        // unchecked letter of several characters is stored as '?'.
        model.tokens.back().valueType = letter.size() == 1 ? letter[0] : '?';
        return Next(TokenRole::KeyName);
    }

    // Leaves the token alone when no "=" stands there, so it may be called behind any key.
    bool SkipAssignment()
    {
        if (token[0] != '=')
            return true;
        Retag(TokenRole::Assignment);
        return Assignment(false);
    }

    bool ValueName(std::string& name)
    {
        if (!Next(TokenRole::ValueName))
            return false;
        name = token;
        // The limit includes the terminator, so a name may have at most kValueNameBytes - 1 bytes.
        if (name.size() + 1 > static_cast<size_t>(kValueNameBytes))
            return Fail(TextFault::LongValueName);
        if (!Next(TokenRole::Assignment))
            return false;
        return token[0] == '=' ? true : Fail(TextFault::NoAssignment);
    }

    // Sets done when the entry is finished here, as for Delete when registering. Otherwise the
    // token is the word that Entry goes on with.
    bool Modifiers(const std::string& path, bool& noRemove, bool& deleting, bool& done)
    {
        done = false;
        if (IsWord(token.c_str(), "ForceRemove") || IsWord(token.c_str(), "Delete")) {
            deleting = IsWord(token.c_str(), "Delete");
            Retag(TokenRole::Modifier);
            if (!Next(TokenRole::KeyName))
                return false;
            if (registering && !NamesOneKey(token.c_str()))
                return Fail(TextFault::BadKeyName);
            // Unless done is set, Entry reads the same word again, so a plain ForceRemove key gets
            // two entries: this one with treeRemoval set, then an ordinary one.
            Name(false, path + "\\" + token, "", false, true);
            if (registering && deleting) {
                done = true;
                if (!Next(TokenRole::KeyName) || !SkipAssignment())
                    return false;
                return IsExactly(token, "{") ? Fail(TextFault::BlockBehindDelete) : true;
            }
            if (deleting)
                return true;  // the word behind Delete is a key name in both passes
        }
        if (IsWord(token.c_str(), "NoRemove")) {
            noRemove = true;
            Retag(TokenRole::Modifier);
            if (!Next(TokenRole::KeyName))
                return false;
        }
        return true;
    }

    // One entry of a block, read as RegisterEntry or UnregisterEntry reads it: registering
    // reads assignments and refuses what they refuse, unregistering skips them unread.
    bool Entry(const std::string& path, int depth)
    {
        bool noRemove = false;
        bool deleting = false;
        bool done = false;
        // Ok() tells the two reasons apart: false after a fault, true when the entry is merely
        // done.
        if (!Modifiers(path, noRemove, deleting, done) || done)
            return Ok();
        if (!deleting && IsWord(token.c_str(), "Val")) {
            Retag(TokenRole::ValueWord);
            std::string name;
            if (!ValueName(name))
                return false;
            Name(true, path, name, noRemove, false);
            // ValueName has stopped on the "=", which SkipAssignment expects as the current token.
            if (!registering)
                return SkipAssignment();
            if (!Assignment(true))
                return false;
            return IsExactly(token, "{") ? Fail(TextFault::BlockBehindValue) : true;
        }
        if (!NamesOneKey(token.c_str()))
            return Fail(TextFault::BadKeyName);
        // In HKCU { A { B } } this gives HKCU\A, then HKCU\A\B through the nested WalkBlock.
        const std::string keyPath = path + "\\" + token;
        Name(false, keyPath, "", noRemove, false);
        if (!Next(TokenRole::KeyName))
            return false;
        if (token[0] == '=') {
            Retag(TokenRole::Assignment);
            if (!Assignment(registering != FALSE))
                return false;
        }
        if (IsExactly(token, "{")) {
            if (!WalkBlock(keyPath, depth + 1))
                return false;
            // Steps past the nested "}", which the outer WalkBlock would otherwise take for its
            // own.
            return Next(TokenRole::KeyName);
        }
        return true;
    }

    const char* start;
    const char* current;
    BOOL registering;
    std::string token;
    // Grows only after a complete block, so an entry's index matches its block's place in
    // rootBlockEnds.
    int rootBlock = 0;
    ScriptModel model;
};

}  // namespace

// The model owns copies of its strings, but its offsets are meaningful only for this expandedText.
ScriptModel ReadScriptModel(const std::string& expandedText, BOOL registering)
{
    return ModelReader(expandedText, registering).Read();
}
