// Boost.JSON's compiled part, built once into the server (its header-only form).
#include <boost/json/src.hpp>
