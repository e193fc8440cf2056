// All the shipped files of the lists, for the fixture tool that writes them and the tests.
#include "support/shipped_data.h"

namespace testsupport {

std::vector<ShippedFile> ShippedDataFiles() {
	std::vector<ShippedFile> all;
	for( auto make : { ShippedModelFiles, ShippedPictureFiles, ShippedSoundFiles } ) {
		std::vector<ShippedFile> some = make();
		all.insert( all.end(), some.begin(), some.end() );
	}
	return all;
}

std::map<std::string, ShippedBytes> ShippedModelAndPictureFiles() {
	std::map<std::string, ShippedBytes> files;
	for( auto make : { ShippedModelFiles, ShippedPictureFiles } )
		for( const ShippedFile &f : make() )
			files[f.path] = f.bytes;
	return files;
}

}  // namespace testsupport
