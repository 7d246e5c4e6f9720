// The protected form of provider keys in older settings snapshots:
// "enc:" + base64(12-byte IV ‖ AES-GCM ciphertext with tag), the AES-256 key
// derived with PBKDF2-HMAC-SHA-256 (100000 iterations) from the user's
// unique id and a fixed salt. Snapshots written here no longer carry keys;
// this only reads what older ones hold.
const SALT = 'velmaris-settings-sync-v1';
const ITERATIONS = 100000;
const PREFIX = 'enc:';

const utf8 = new TextEncoder();

async function keyFor(uniqueId: string): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', utf8.encode(uniqueId), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: utf8.encode(SALT), iterations: ITERATIONS },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

const toBase64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

/** The protected form (used to make older snapshots in tests). */
export async function protectKey(plain: string, uniqueId: string): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, await keyFor(uniqueId), utf8.encode(plain)));
  const joined = new Uint8Array(iv.length + sealed.length);
  joined.set(iv);
  joined.set(sealed, iv.length);
  return PREFIX + toBase64(joined);
}

/** The plain key; a text without the prefix is taken as it is. Rejects on a wrong user or damaged text. */
export async function revealKey(stored: string, uniqueId: string): Promise<string> {
  if (!stored.startsWith(PREFIX)) return stored;
  const bytes = fromBase64(stored.slice(PREFIX.length));
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: bytes.slice(0, 12) },
    await keyFor(uniqueId),
    bytes.slice(12),
  );
  return new TextDecoder().decode(plain);
}
