// The product's version, in one place: nuvra.dll's version resource is made from it (and from
// the resource every other place that names the version reads it), and each program's
// --version prints it.
#ifndef NUVRA_VERSION_H
#define NUVRA_VERSION_H

#define NUVRA_VERSION_MAJOR 5
#define NUVRA_VERSION_MINOR 4
#define NUVRA_VERSION_BUILD 0
#define NUVRA_VERSION_REVISION 4020
#define NUVRA_VERSION_TEXT "5.4.0.4020"
// The version resource's text fields write the third and fourth numbers with two and five
// digits.
#define NUVRA_VERSION_RESOURCE_TEXT "5.4.00.04020"

#endif
