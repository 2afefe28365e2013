# Turns what registry_harvest register wrote into the WiX elements that write the same entries
# from the package's Registry table: a RegistryKey for each key that holds values, and a
# key-creating row for a key that holds nothing at all. A key that only holds sub-keys is made
# by them. The DLL's path becomes the installed file (fileRef) and its folder the install folder
# (folderRef, a folder property, which the installer gives with its trailing backslash: the
# folder followed by a backslash becomes folderRef alone). Fails on anything the Registry table
# cannot write exactly.
# wixl 0.101 crashes on some text beyond ASCII (ASCII followed by a katakana): such a value gets
# a row Id and a placeholder, and its text goes to nonAsciiFile as "Id TAB text", to be set in
# the built package's table. idPrefix starts those Ids, to keep two harvests' rows apart in one
# package.
#   awk -v fileRef='[#nuvra.dll]' -v folderRef='[INSTALLFOLDER]' \
#       -v nonAsciiFile=FILE [-v idPrefix=TEXT] -f THIS DUMP
BEGIN {
    FS = "\t"
    openKey = ""
    pendingKey = ""
    if (nonAsciiFile == "")
        nonAsciiFile = "/dev/null"
    printf "" > nonAsciiFile
    print "<Include>"
}

function fail(message) {
    print "registration_to_wix: line " NR ": " message > "/dev/stderr"
    failed = 1
    exit 1
}

function replaceAll(text, from, to,    result, at) {
    result = ""
    while (from != "" && (at = index(text, from)) > 0) {
        result = result substr(text, 1, at - 1) to
        text = substr(text, at + length(from))
    }
    return result text
}

function xml(text) {
    text = replaceAll(text, "&", "&amp;")
    text = replaceAll(text, "<", "&lt;")
    text = replaceAll(text, ">", "&gt;")
    return replaceAll(text, "\"", "&quot;")
}

# Like replaceAll, for a path: only where the name ends there (a folder "Z:\b" is not in "Z:\bin").
function replacePath(text, path, to,    result, at, following) {
    result = ""
    while (path != "" && (at = index(text, path)) > 0) {
        following = substr(text, at + length(path), 1)
        result = result substr(text, 1, at - 1)
        result = result (following == "" || index("\\\";,", following) ? to : path)
        text = substr(text, at + length(path))
    }
    return result text
}

# Registry table text is formatted: brackets are escaped, then the build's paths become the
# references that the installer resolves. \001 and \002 hold their places meanwhile.
function formatted(text) {
    text = replacePath(text, modulePath, "\001")
    text = replaceAll(text, moduleFolder "\\", "\002")
    text = replacePath(text, moduleFolder, "\002")
    text = replaceAll(text, "[", "\003")
    text = replaceAll(text, "]", "[\\]]")
    text = replaceAll(text, "\003", "[\\[]")
    text = replaceAll(text, "\001", fileRef)
    return replaceAll(text, "\002", folderRef)
}

# The attribute text of a formatted value, or a placeholder for text that wixl cannot take.
function valueText(text,    id) {
    text = formatted(text)
    if (text !~ /[\200-\377]/)
        return "Value=\"" xml(text) "\""
    id = idPrefix "nonAscii" (++nonAsciiCount)
    print id "\t" text > nonAsciiFile
    return "Id=\"" id "\" Value=\"" id "\""
}

function rootOf(path) { return index(path, "\\") ? substr(path, 1, index(path, "\\") - 1) : path }
function subPathOf(path) { return index(path, "\\") ? substr(path, index(path, "\\") + 1) : "" }

function closeKey() {
    if (openKey != "")
        print "            </RegistryKey>"
    openKey = ""
}

function openRegistryKey(path) {
    if (subPathOf(path) == "")
        fail("a value directly in " path)
    if (path ~ /[\200-\377]/)
        fail("a key name beyond ASCII, which wixl cannot take: " path)
    print "            <RegistryKey Root=\"" rootOf(path) "\" Key=\"" xml(formatted(subPathOf(path))) "\">"
    openKey = path
}

# A key seen with no value yet: empty unless the next key lies below it.
function settlePendingKey(nextPath) {
    if (pendingKey == "")
        return
    if (nextPath == "" || index(nextPath, pendingKey "\\") != 1) {
        openRegistryKey(pendingKey)
        print "                <RegistryValue Type=\"string\" Name=\"*\" Value=\"\" />"
        closeKey()
    }
    pendingKey = ""
}

$1 == "module" {
    modulePath = $2
    moduleFolder = modulePath
    sub(/\\[^\\]*$/, "", moduleFolder)
    next
}

$1 == "key" {
    closeKey()
    settlePendingKey($2)
    pendingKey = $2
    next
}

$1 == "value" {
    if ($2 != pendingKey && $2 != openKey)
        fail("a value outside the key before it")
    if (openKey == "")
        openRegistryKey($2)
    pendingKey = ""
    name = $3 == "" ? "" : " Name=\"" xml(formatted($3)) "\""
    if ($3 ~ /[\200-\377]/)
        fail("a value name beyond ASCII, which wixl cannot take: " $3)
    if ($3 ~ /^[-+*]$/)
        fail("a value named " $3 " means a key operation to the installer")
    if ($4 == "REG_SZ") {
        # The table keeps no empty strings: an empty value would not be written.
        if ($5 == "")
            fail("an empty string value")
        print "                <RegistryValue Type=\"string\"" name " " valueText($5) " />"
    } else if ($4 == "REG_DWORD") {
        print "                <RegistryValue Type=\"integer\"" name " Value=\"" $5 "\" />"
    } else {
        # wixl 0.101 writes expandable and binary values as plain strings and no multi-strings.
        fail("a value of type " $4 ", which wixl cannot write")
    }
    next
}

{ fail("not a line of the harvest: " $0) }

END {
    if (failed)
        exit 1
    if (modulePath == "")
        fail("no module line")
    closeKey()
    settlePendingKey("")
    print "</Include>"
}
