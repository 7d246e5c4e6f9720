// Where the About dialog's links lead (deployment values of this build).
export const ABOUT_LINKS = {
  productSite: 'https://velmaris.app',
  makerSite: 'https://velmaris.app/company',
  terms: 'https://velmaris.app/terms',
  privacy: 'https://velmaris.app/privacy',
};

export const MAKER_NAME = 'Velmaris Labs';

export interface CommunityChannel {
  platform: string;
  url: string;
  qrImage: string;
}

export const COMMUNITY_CHANNELS: readonly CommunityChannel[] = [
  { platform: 'Discord', url: 'https://discord.gg/velmaris', qrImage: '/qr-discord.png' },
  { platform: 'Telegram', url: 'https://t.me/velmaris', qrImage: '/qr-telegram.png' },
];
