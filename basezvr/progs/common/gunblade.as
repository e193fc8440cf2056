// Shared by the shipped game types: the gunblade's charge comes back over time. A blast leaves
// it low and it would otherwise stay so until the next death.

// One cell a second, counted from the time stamp the game sets at every blast and respawn.
const uint GUNBLADE_CHARGE_MSEC = 1000;

// Every frame: each player holding the gunblade gets the cells the time since his stamp earned,
// up to the cells' inventory maximum; the stamp moves on by the time those cells took, so
// that the rate holds whatever the length of the frames.
void Gunblade_Recharge() {
	cItem @cells = G_GetItem( AMMO_GUNBLADE );
	if( cells is null )
		return;
	int full = cells.inventoryMax;
	for( int i = 0; i < maxClients; i++ ) {
		cClient @client = G_GetClient( i );
		if( client is null || client.inventoryCount( WEAP_GUNBLADE ) == 0 )
			continue;
		int count = client.inventoryCount( AMMO_GUNBLADE );
		if( count >= full )
			continue;
		uint earned = ( levelTime - client.gunbladeChargeTimeStamp ) / GUNBLADE_CHARGE_MSEC;
		if( earned == 0 )
			continue;
		if( earned > uint( full - count ) )
			earned = uint( full - count );
		client.inventorySetCount( AMMO_GUNBLADE, count + int( earned ) );
		client.gunbladeChargeTimeStamp += earned * GUNBLADE_CHARGE_MSEC;
	}
}
