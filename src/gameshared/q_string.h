// Interface of this part of the shared library; declarations are added as it is built.
#pragma once
