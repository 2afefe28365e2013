#include "module/object_map.h"

ObjectMapEntry ObjectMap[] = {
    {},  // ends the map
};
