# Leaves out of the 64-bit build's harvest what the 32-bit build's harvest already writes in the
# keys that both registry views share (all but HKCR\CLSID and HKCR\Interface, which each view
# has of its own: the ProgIDs and the type library's common keys), so that the x64 package
# writes each shared key and value once, from the 32-bit component. A value both name keeps the
# 32-bit data (the type library's HELPDIR: its folder). Keys and values of the 64-bit build's
# own (the view's class and interface, the library's win64 key) stay as they are.
#   awk -f THIS HARVEST32 HARVEST64
# With -v only=shared it prints instead the rows of one harvest that lie in the shared keys, for
# a 64-bit component of their own: a 64-bit installer writes a 32-bit component's rows below
# Wow6432Node on some systems, where 64-bit clients do not look.
#   awk -v only=shared -f THIS HARVEST32
BEGIN { FS = OFS = "\t" }

function perView(path,    lower) {
    lower = tolower(path)
    return lower ~ /^hkcr\\(clsid|interface)(\\|$)/
}

only == "shared" {
    if (($1 != "key" && $1 != "value") || !perView($2))
        print
    next
}

FNR == NR {
    if ($1 == "key" && !perView($2))
        keys32[tolower($2)] = 1
    else if ($1 == "value" && !perView($2))
        values32[tolower($2) SUBSEP tolower($3)] = 1
    next
}

$1 == "key" {
    if (perView($2) || !(tolower($2) in keys32)) {
        print
        heldKey = ""
    } else
        heldKey = $0    # written only when a value of the 64-bit build's own follows
    next
}

$1 == "value" && !perView($2) && (tolower($2) SUBSEP tolower($3)) in values32 { next }

$1 == "value" && heldKey != "" {
    print heldKey
    heldKey = ""
}

{ print }
